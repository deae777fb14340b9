/*
 * Builds plug-in processors for a file and runs its frames through them in fixed-size blocks. The
 * constructor makes one processor per group of channelsPerProcessor channels, each readied by
 * prepareProcessor with a matching layout, the settings and an offline, prepared state. process
 * hands each processor its own slice of the buffer's channel pointers, block by block, and
 * describeSettings reads the values back from the first processor.
 */
#include "OfflineShaper.h"

#include "CliError.h"

namespace corvath::cli
{
namespace
{
std::unique_ptr<TarvikAudioProcessor> prepareProcessor(const ParameterSettings& settings, int numChannels,
                                                       double sampleRate, int blockSize)
{
    auto processor = std::make_unique<TarvikAudioProcessor>();

    // Any count but one gets stereo; the constructor refuses more than two channels per processor
    // before calling this.
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    if (!processor->setBusesLayout(layout))
        throw processingFailure("the plug-in refused a " + set.getDescription() + " layout");

    // The order a host keeps: settings, then the announcement of an offline run, then preparation.
    settings.applyTo(*processor);
    processor->setNonRealtime(true);
    processor->setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor->prepareToPlay(sampleRate, blockSize);
    return processor;
}
} // namespace

OfflineShaper::OfflineShaper(const ParameterSettings& settings, int numChannels, bool multiMono,
                             double sampleRate, int blockSize)
    : channelsPerProcessor(multiMono ? 1 : numChannels), samplesPerBlock(blockSize)
{
    if (channelsPerProcessor > maxChannelsPerProcessor)
        throw processingFailure("it has " + juce::String(numChannels) +
                                " channels and the plug-in takes mono or stereo"
                                " (--multi-mono shapes each channel on its own)");

    // For example, six channels with multi-mono make six mono processors, while two channels
    // without it make one stereo processor.
    for (int first = 0; first < numChannels; first += channelsPerProcessor)
        processors.push_back(prepareProcessor(settings, channelsPerProcessor, sampleRate, blockSize));
}

void OfflineShaper::process(juce::AudioBuffer<float>& frames, int numFrames)
{
    for (size_t index = 0; index < processors.size(); ++index)
    {
        // Processor index takes the channels from index × channelsPerProcessor on, so with
        // multi-mono processor 1 gets channel 1 alone.
        auto* const* channels =
            frames.getArrayOfWritePointers() + index * static_cast<size_t>(channelsPerProcessor);
        for (int start = 0; start < numFrames; start += samplesPerBlock)
        {
            // The block wraps the file buffer's own channel memory at offset start, so the result
            // lands in place; 1000 frames at 512 per block give blocks of 512 and 488.
            juce::AudioBuffer<float> block(channels, channelsPerProcessor, start,
                                           std::min(samplesPerBlock, numFrames - start));
            processors[index]->processBlock(block, noMidi);
        }
    }
}

juce::String OfflineShaper::describeSettings()
{
    // Every processor got the same settings, so the first speaks for all.
    return describeParameters(*processors.front());
}
} // namespace corvath::cli
