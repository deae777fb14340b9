#pragma once

#include <JuceHeader.h>

/**
    Binds one knob to one parameter, as the framework's slider attachment does: the knob
    follows the parameter from any source, a drag reaches the host as one gesture, values snap
    to the parameter's step, and the text box shows and reads the parameter's own texts.

    The difference: on every change the knob shows the value the parameter holds, never the
    value the change notification carries. A host can send NaN; the parameter repairs it
    before it tells anyone, but the notification still carries the NaN, which the framework's
    attachment would show as "nan".

    Lives on the message thread. Destroy it before the slider it drives.
*/
class KnobAttachment : private juce::Slider::Listener
{
public:
    KnobAttachment(juce::RangedAudioParameter& parameter, juce::Slider& slider);
    ~KnobAttachment() override;

private:
    void showStoredValue();

    void sliderValueChanged(juce::Slider*) override;
    void sliderDragStarted(juce::Slider*) override;
    void sliderDragEnded(juce::Slider*) override;

    juce::RangedAudioParameter& parameter;
    juce::Slider& slider;
    juce::ParameterAttachment attachment;
    /** Set while the knob is being moved to the parameter's value, so that the move is not
        sent back to the parameter. */
    bool showingStoredValue = false;

    JUCE_DECLARE_NON_COPYABLE(KnobAttachment)
};
