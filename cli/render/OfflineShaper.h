#pragma once

#include "PluginProcessor.h"
#include "settings/Automation.h"
#include "settings/ParameterSettings.h"

#include <JuceHeader.h>

#include <array>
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
    /** Takes at most maxChannelsPerProcessor channels without multi-mono (the caller checks,
        naming the file). The moves of the automation, if any, are played as a host plays them. */
    OfflineShaper(const ParameterSettings& settings, int numChannels, bool multiMono, double sampleRate,
                  int blockSize, const Automation* automation = nullptr);

    /** Shapes the frames at the start of the buffer in place, in blocks of the block size,
        continuing where the previous call ended. */
    void process(juce::AudioBuffer<float>& frames, int numFrames);

    /** The values the processors hold now, in host order and the parameters' units. */
    std::array<float, numParameters> currentValues()
    {
        return corvath::cli::currentValues(*processors.front());
    }

    /** The parameter values in use, as the plug-in shows them. */
    juce::String describeSettings();

private:
    void applyMovesBefore(juce::int64 blockStart, TarvikAudioProcessor& processor, size_t& nextMove);

    std::vector<std::unique_ptr<TarvikAudioProcessor>> processors;
    std::vector<size_t> nextMoveOf;       // per processor: the first move not yet played
    std::vector<juce::int64> moveTargets; // the first sample of each move's block
    std::vector<AutomationMove> moves;
    juce::int64 framesDone = 0;
    int channelsPerProcessor;
    int samplesPerBlock;
    juce::MidiBuffer noMidi;
};

/** The largest number of channels one processor takes. */
constexpr int maxChannelsPerProcessor = 2;
} // namespace corvath::cli
