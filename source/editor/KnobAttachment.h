#pragma once

#include "editor/ParameterGestures.h"

#include <JuceHeader.h>

/**
    Binds one knob to one parameter, as the framework's slider attachment does: the knob
    follows the parameter from any source, a drag reaches the host as one gesture, values snap
    to the parameter's step, and the text box shows and reads the parameter's own texts.

    The difference: on every change the knob shows the value the parameter holds, never the
    value the change notification carries. A host can send NaN; the parameter repairs it
    before it tells anyone, but the notification still carries the NaN, which the framework's
    attachment would show as "nan".

    A drag opens the knob's gesture, shared with its keys (a key during a drag joins the
    drag's gesture), and a drag still open when the attachment goes, as when the window closes
    mid-drag, is ended then, so no host is left in a touch that never ends.

    Lives on the message thread. Destroy it before the slider it drives.
*/
class KnobAttachment : private juce::Slider::Listener
{
public:
    KnobAttachment(juce::RangedAudioParameter& parameter, juce::Slider& slider,
                   corvath::ControlGesture& gesture);
    ~KnobAttachment() override;

private:
    void showStoredValue();

    void sliderValueChanged(juce::Slider*) override;
    void sliderDragStarted(juce::Slider*) override;
    void sliderDragEnded(juce::Slider*) override;

    juce::RangedAudioParameter& parameter;
    juce::Slider& slider;
    corvath::ControlGesture& gesture;
    juce::ParameterAttachment attachment;
    /** Set while the knob is being moved to the parameter's value, so that the move is not
        sent back to the parameter. */
    bool showingStoredValue = false;

    JUCE_DECLARE_NON_COPYABLE(KnobAttachment)
};
