#pragma once

#include "ParameterControls.h"
#include "Parameters.h"

#include <JuceHeader.h>

class TarvikAudioProcessor;

/**
    Keeps one trim read-out label and one decibel parameter in step, the way a slider
    attachment does for a knob.

    The label shows the parameter's value whenever it changes, from any source (host
    automation, a restored project, another window), so it never shows a value the
    parameter no longer has. While the user is typing, the typed text is left alone and
    the label catches up when the edit ends. A committed edit reaches the host as one
    complete gesture carrying a number, so touch-mode automation records it and no typed
    text can end up in a saved project.
*/
class TrimReadoutAttachment
{
public:
    TrimReadoutAttachment(juce::RangedAudioParameter& parameter, juce::Label& label);
    ~TrimReadoutAttachment();

    /** The read-out of a value in decibels: fixed notation, two decimals, a point
        whatever the locale, then " dB" ("0.00 dB", "-6.00 dB"). */
    static juce::String formatDecibels(double decibels);

    /** The number typed text stands for: its leading number as juce::String reads it
        ("-6 dB" is -6, "3,5" is 3, "1e1" is 10), no number or not-a-number as 0, and an
        infinity as itself, left for the caller to clamp. */
    static double parseDecibels(const juce::String& text);

private:
    void showValue(float decibels);
    void commitTypedText();
    void catchUpAfterEdit();

    juce::RangedAudioParameter& parameter;
    juce::Label& label;
    juce::String shownText;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE(TrimReadoutAttachment)
};

/**
    The fixed 800 x 400 plug-in window: three knobs over the discs of the background
    picture and two editable trim read-outs beside the "IN:" and "OUT:" captions.

    The editor holds no values of its own: knobs and read-outs are bound to the
    processor's parameter tree, and everything here runs on the message thread.

    Keyboard and screen-reader users reach the same five controls: Tab visits them in
    reading order (speed, punch, release, input, output), and the one with keyboard focus
    wears an amber ring while that focus came from the keyboard.
*/
class TarvikAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    TarvikAudioProcessorEditor(TarvikAudioProcessor& processor, juce::AudioProcessorValueTreeState& state);

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    void initializeControls();
    void initializeKnob(ParameterKnob& slider, corvath::ParameterIndex parameter,
                        std::unique_ptr<SliderAttachment>& attachment);
    void initializeKeyboardAccess();
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void initializeReadout(juce::Label& label, const juce::String& parameterID,
                           std::unique_ptr<TrimReadoutAttachment>& attachment);

    ParameterKnob punchSlider;
    ParameterKnob speedSlider;
    ParameterKnob releaseSlider;
    TrimReadout inputLabel;
    TrimReadout outputLabel;

    // Declared after the controls they bind, so they are destroyed first and no
    // parameter change can reach a control that is already gone.
    std::unique_ptr<SliderAttachment> punchAttachment;
    std::unique_ptr<SliderAttachment> speedAttachment;
    std::unique_ptr<SliderAttachment> releaseAttachment;
    std::unique_ptr<TrimReadoutAttachment> inputAttachment;
    std::unique_ptr<TrimReadoutAttachment> outputAttachment;

    juce::AudioProcessorValueTreeState& valueTreeState;
    TarvikAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TarvikAudioProcessorEditor)
};
