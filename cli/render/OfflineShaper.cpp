#include "render/OfflineShaper.h"

#include "common/CliError.h"

#include <optional>

namespace corvath::cli
{
namespace
{
std::unique_ptr<TarvikAudioProcessor> prepareProcessor(const ParameterSettings& settings, int numChannels,
                                                       double sampleRate, int blockSize)
{
    auto processor = std::make_unique<TarvikAudioProcessor>();

    if (!processor->setBusesLayout(corvath::busesLayoutFor(numChannels)))
        throw processingFailure("the plug-in refused a " +
                                corvath::channelSetFor(numChannels).getDescription() + " layout");

    // The order a host keeps: settings, then the announcement of an offline run, then preparation.
    settings.applyTo(*processor);
    processor->setNonRealtime(true);
    processor->setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor->prepareToPlay(sampleRate, blockSize);
    return processor;
}
} // namespace

OfflineShaper::OfflineShaper(const ParameterSettings& settings, int numChannels, bool multiMono,
                             double sampleRate, int blockSize, const Automation* automation)
    : channelsPerProcessor(multiMono ? 1 : numChannels), samplesPerBlock(blockSize)
{
    if (automation != nullptr)
    {
        moves = automation->moves;
        for (const auto& move : moves)
            moveTargets.push_back(Automation::targetSample(move, sampleRate));
    }
    jassert(channelsPerProcessor <= maxChannelsPerProcessor);

    for (int first = 0; first < numChannels; first += channelsPerProcessor)
        processors.push_back(prepareProcessor(settings, channelsPerProcessor, sampleRate, blockSize));
    nextMoveOf.assign(processors.size(), 0);
}

// A host sets parameters between blocks. Of several moves of one parameter before the same
// block only the last is set: setting a value and then another would restart the glide
// from where it stands, which is not what the last move alone does.
void OfflineShaper::applyMovesBefore(juce::int64 blockStart, TarvikAudioProcessor& processor,
                                     size_t& nextMove)
{
    std::array<std::optional<float>, numParameters> latest{};
    for (; nextMove < moves.size() && moveTargets[nextMove] <= blockStart; ++nextMove)
        latest[moves[nextMove].parameterIndex] = moves[nextMove].value;

    for (size_t index = 0; index < latest.size(); ++index)
        if (latest[index])
            setParameterValue(processor, index, *latest[index]);
}

void OfflineShaper::process(juce::AudioBuffer<float>& frames, int numFrames)
{
    for (size_t index = 0; index < processors.size(); ++index)
    {
        auto* const* channels =
            frames.getArrayOfWritePointers() + index * static_cast<size_t>(channelsPerProcessor);
        for (int start = 0; start < numFrames; start += samplesPerBlock)
        {
            applyMovesBefore(framesDone + start, *processors[index], nextMoveOf[index]);
            juce::AudioBuffer<float> block(channels, channelsPerProcessor, start,
                                           std::min(samplesPerBlock, numFrames - start));
            processors[index]->processBlock(block, noMidi);
        }
    }
    framesDone += numFrames;
}

juce::String OfflineShaper::describeSettings()
{
    return describeParameters(*processors.front());
}
} // namespace corvath::cli
