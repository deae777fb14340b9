#include "PluginEditor.h"

#include "PluginProcessor.h"

TarvikAudioProcessorEditor::TarvikAudioProcessorEditor(TarvikAudioProcessor& processor,
                                                       juce::AudioProcessorValueTreeState&)
    : GenericAudioProcessorEditor(processor)
{
}
