#pragma once

#include "editor/KnobAttachment.h"
#include "editor/ParameterControls.h"
#include "Parameters.h"
#include "editor/TrimReadoutAttachment.h"

#include <JuceHeader.h>

class TarvikAudioProcessor;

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
    void initializeControls();
    void initializeKnob(ParameterKnob& slider, corvath::ParameterIndex parameter,
                        std::unique_ptr<KnobAttachment>& attachment);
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
    std::unique_ptr<KnobAttachment> punchAttachment;
    std::unique_ptr<KnobAttachment> speedAttachment;
    std::unique_ptr<KnobAttachment> releaseAttachment;
    std::unique_ptr<TrimReadoutAttachment> inputAttachment;
    std::unique_ptr<TrimReadoutAttachment> outputAttachment;

    juce::AudioProcessorValueTreeState& valueTreeState;
    TarvikAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TarvikAudioProcessorEditor)
};
