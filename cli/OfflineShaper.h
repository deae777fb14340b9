#pragma once

#include "ParameterSettings.h"
#include "PluginProcessor.h"

#include <JuceHeader.h>

#include <memory>
#include <vector>

namespace corvath::cli
{
/**
    The plug-in run over a file as a host runs it in an offline bounce: one processor with
    the file's mono or stereo layout, or, for multi-mono, one mono processor per channel.
*/
class OfflineShaper
{
public:
    /** Throws a processing failure for more than two channels without multi-mono. */
    OfflineShaper(const ParameterSettings& settings, int numChannels, bool multiMono, double sampleRate,
                  int blockSize);

    /** Shapes the frames at the start of the buffer in place, in blocks of the block size,
        continuing where the previous call ended. */
    void process(juce::AudioBuffer<float>& frames, int numFrames);

    /** The parameter values in use, as the plug-in shows them. */
    juce::String describeSettings();

private:
    std::vector<std::unique_ptr<TarvikAudioProcessor>> processors;
    int channelsPerProcessor;
    int samplesPerBlock;
    juce::MidiBuffer noMidi;
};

/** The largest number of channels one processor takes. */
constexpr int maxChannelsPerProcessor = 2;
} // namespace corvath::cli
