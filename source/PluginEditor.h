#pragma once

#include <JuceHeader.h>

class TarvikAudioProcessor;

/** The plug-in window. */
class TarvikAudioProcessorEditor : public juce::GenericAudioProcessorEditor
{
public:
    TarvikAudioProcessorEditor(TarvikAudioProcessor& processor, juce::AudioProcessorValueTreeState& state);
};
