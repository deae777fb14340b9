/*
 * Property tests that feed the processor input no well-behaved host sends and check invariants
 * rather than exact output. Finite input must give no NaN, digital silence must stay silent, and
 * the envelopes must stay finite. After a single non-finite sample the clean channel and all later
 * blocks must stay finite, and broken sample rates or out-of-range normalised values must still
 * give finite audio. HostileHost picks block lengths, per-channel content and parameter moves from
 * one generator seeded per case, so the order of its calls fixes the whole sequence and a run
 * repeats exactly.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <vector>

// Hostile audio and settings: random block lengths (0, 1, longer than announced), random
// automation, and input holding NaN, infinities, denormals, huge values and digital silence.
namespace
{
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();
// Cap for the huge content; finite input up to this size must still give no NaN.
constexpr float largestInput = 1.0e30f;

enum class Content
{
    noise,
    silence,
    denormals,
    huge,
    noiseWithNaN,
    noiseWithInfinity
};

// pickContent indexes this array, so its order and size decide which contents are drawn and how
// often.
constexpr std::array<Content, 6> allContents{Content::noise,        Content::silence,
                                             Content::denormals,    Content::huge,
                                             Content::noiseWithNaN, Content::noiseWithInfinity};

struct StreamCase
{
    int numChannels;
    double sampleRate;
    int announcedBlockSize;
    uint32_t seed;
};

// Lets gtest print a stream case in failure messages.
std::ostream& operator<<(std::ostream& out, const StreamCase& c)
{
    return out << c.numChannels << " ch, " << c.sampleRate << " Hz, announced " << c.announcedBlockSize
               << ", seed " << c.seed;
}

void useChannels(TarvikAudioProcessor& processor, int numChannels)
{
    // The layout for the channel count comes from corvath::busesLayoutFor; a refusal by the
    // processor fails the test.
    ASSERT_TRUE(processor.setBusesLayout(corvath::busesLayoutFor(numChannels)));
}

/** Drives one processor with random blocks, automation and hostile content. */
class HostileHost
{
public:
    HostileHost(TarvikAudioProcessor& processorToDrive, uint32_t seed)
        : processor(processorToDrive), random(seed)
    {
    }

    // There are six equally likely outcomes. One gives an empty block, one a single sample, and
    // one a length longer than announced (announced + 1 up to four times announced, e.g. 257..1024
    // for 256). The other three give a length from 2 up to the announced size.
    int pickBlockLength(int announced)
    {
        switch (uniformInt(0, 5))
        {
            case 0:
                return 0;
            case 1:
                return 1;
            case 2:
                return uniformInt(announced + 1, announced * 4); // hosts should not, some do
            default:
                return uniformInt(2, announced);
        }
    }

    // Each of the six contents has the same chance, one in six.
    Content pickContent() { return allContents[static_cast<size_t>(uniformInt(0, allContents.size() - 1))]; }

    void fill(juce::AudioBuffer<float>& block, int channel, Content content)
    {
        float* samples = block.getWritePointer(channel);
        for (int i = 0; i < block.getNumSamples(); ++i)
            samples[i] = sampleOf(content);
    }

    void fillWithNoise(juce::AudioBuffer<float>& block)
    {
        for (int channel = 0; channel < block.getNumChannels(); ++channel)
            fill(block, channel, Content::noise);
    }

    // Moves a random subset of the parameters anywhere in their ranges, ends included.
    void automate()
    {
        // Each parameter moves with a chance of one in four. A moved one lands on 0 or 1 with a
        // chance of one in five each and elsewhere in 0..1 otherwise, so the range ends are hit
        // often.
        for (int index = 0; index < corvath::numParameters; ++index)
        {
            if (uniformInt(0, 3) != 0)
                continue;
            auto* parameter = processor.parameters.getParameter(
                corvath::parameterDefinitions()[static_cast<size_t>(index)].id);
            const int choice = uniformInt(0, 4);
            parameter->setValueNotifyingHost(choice == 0   ? 0.0f
                                             : choice == 1 ? 1.0f
                                                           : uniformReal(0.0f, 1.0f));
        }
    }

private:
    float sampleOf(Content content)
    {
        switch (content)
        {
            case Content::silence:
                return 0.0f;
            case Content::denormals:
                return randomSign() * uniformReal(1.0e-45f, 1.0e-38f);
            case Content::huge:
                // Magnitudes from 0.001 up to exactly 1e30, which a fair share of samples hit.
                return randomSign() * std::min(std::pow(10.0f, uniformReal(-3.0f, 31.0f)), largestInput);
            case Content::noiseWithNaN:
                // About one sample in 64 is NaN and the rest is ordinary noise; the infinity
                // content below uses the same rate with a random sign.
                return uniformInt(0, 63) == 0 ? quietNaN : noise();
            case Content::noiseWithInfinity:
                return uniformInt(0, 63) == 0 ? randomSign() * infinity : noise();
            case Content::noise:
                break;
        }
        return noise();
    }

    float noise() { return uniformReal(-1.0f, 1.0f); }
    float randomSign() { return uniformInt(0, 1) == 0 ? -1.0f : 1.0f; }
    // Both bounds are inclusive; a new distribution per call still draws from the one shared
    // engine.
    int uniformInt(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    // Overload for size_t bounds such as allContents.size() - 1, converted so the int distribution
    // is used.
    int uniformInt(int low, size_t high) { return uniformInt(low, static_cast<int>(high)); }
    float uniformReal(float low, float high)
    {
        return std::uniform_real_distribution<float>(low, high)(random);
    }

    TarvikAudioProcessor& processor;
    // Seeded once per host, so a case replays the same blocks, contents and moves.
    std::mt19937 random;
};

bool isAllZero(const float* samples, int numSamples)
{
    // Negative zero compares equal to 0, so it counts as silence.
    return std::all_of(samples, samples + numSamples, [](float x) { return x == 0.0f; });
}

bool isAllFinite(const float* samples, int numSamples)
{
    return std::all_of(samples, samples + numSamples, [](float x) { return std::isfinite(x); });
}

// Checks for NaN only: infinities pass, so greatly amplified finite input is not held against the
// processor.
bool hasNaN(const float* samples, int numSamples)
{
    return std::any_of(samples, samples + numSamples, [](float x) { return std::isnan(x); });
}

bool isAllFinite(const juce::AudioBuffer<float>& block)
{
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        if (!isAllFinite(block.getReadPointer(channel), block.getNumSamples()))
            return false;
    return true;
}

// Reads the fast and slow envelopes the processor exposes, which must stay finite even when the
// audio passing through does not.
void expectEnvelopesFinite(const TarvikAudioProcessor& processor, const std::string& where)
{
    EXPECT_TRUE(std::isfinite(processor.getFastEnvelope().envelope)) << where;
    EXPECT_TRUE(std::isfinite(processor.getSlowEnvelope().envelope)) << where;
}

class HostileStream : public ::testing::TestWithParam<StreamCase>
{
};
} // namespace

// Each channel gets its own content, so a silent channel can sit beside one holding NaN or 1e30
// and must still come out all zero.
TEST_P(HostileStream, StaysFiniteAndKeepsSilentChannelsSilent)
{
    constexpr int blocksPerStream = 400;
    const auto& c = GetParam();

    TarvikAudioProcessor processor;
    useChannels(processor, c.numChannels);
    processor.prepareToPlay(c.sampleRate, c.announcedBlockSize);
    HostileHost host(processor, c.seed);
    juce::MidiBuffer midi;

    for (int blockIndex = 0; blockIndex < blocksPerStream; ++blockIndex)
    {
        const std::string where = "block " + std::to_string(blockIndex);
        // A zero-length pick gives a buffer with channels but no samples, which processBlock must
        // accept.
        juce::AudioBuffer<float> block(c.numChannels, host.pickBlockLength(c.announcedBlockSize));
        std::vector<Content> contents;
        for (int channel = 0; channel < c.numChannels; ++channel)
        {
            contents.push_back(host.pickContent());
            host.fill(block, channel, contents.back());
        }
        // Copy of the input, kept because processBlock overwrites block in place.
        const juce::AudioBuffer<float> input(block);
        // The moved parameters are already set when this block is processed.
        host.automate();

        processor.processBlock(block, midi);

        expectEnvelopesFinite(processor, where);
        // The NaN check needs every channel's input finite, not only this channel's.
        bool inputFinite = true;
        for (int channel = 0; channel < c.numChannels; ++channel)
            inputFinite = inputFinite && isAllFinite(input.getReadPointer(channel), input.getNumSamples());

        for (int channel = 0; channel < c.numChannels; ++channel)
        {
            const float* in = input.getReadPointer(channel);
            const float* out = block.getReadPointer(channel);
            const int n = block.getNumSamples();
            const std::string what = where + ", channel " + std::to_string(channel);
            if (isAllZero(in, n))
            {
                EXPECT_TRUE(isAllZero(out, n)) << what << ": digital silence in, sound out";
            }
            if (inputFinite)
            {
                EXPECT_FALSE(hasNaN(out, n)) << what << ": finite input up to 1e30 gave NaN";
            }
        }
        if (::testing::Test::HasFailure())
            break; // the first failing block tells the story; the rest would repeat it
    }
}

// Mono and stereo at rates from 44.1 to 192 kHz and announced sizes from 32 to 1024, each case
// with its own seed.
INSTANTIATE_TEST_SUITE_P(MonoAndStereoAtSeveralRates, HostileStream,
                         ::testing::Values(StreamCase{1, 44100.0, 256, 11}, StreamCase{2, 44100.0, 256, 12},
                                           StreamCase{2, 48000.0, 64, 13}, StreamCase{1, 96000.0, 512, 14},
                                           StreamCase{2, 96000.0, 1024, 15},
                                           StreamCase{2, 192000.0, 32, 16}));

// One non-finite sample in otherwise ordinary material: that block may carry it, the clean
// channel stays finite, and every block after it is finite again.
namespace
{
struct NonFiniteSampleCase
{
    const char* name;
    std::optional<float> left; // none: that channel carries only noise
    std::optional<float> right;
    int position; // -1: last sample of the block
};

std::ostream& operator<<(std::ostream& out, const NonFiniteSampleCase& c)
{
    return out << c.name;
}

class NonFiniteSample : public ::testing::TestWithParam<NonFiniteSampleCase>
{
};
} // namespace

// Warms the processor with 20 noise blocks under automation, then plants the non-finite values at
// one position. The untouched channel must stay finite in that block, and every channel must stay
// finite in all 40 later blocks. The hostile block's own affected channels are not checked.
TEST_P(NonFiniteSample, OnlyItsOwnBlockIsAffected)
{
    constexpr int blockSize = 256;
    constexpr int blocksBefore = 20;
    constexpr int blocksAfter = 40;
    const auto& c = GetParam();

    TarvikAudioProcessor processor;
    // No layout is set, so the processor's default of one stereo input and one stereo output takes
    // these two-channel blocks.
    processor.prepareToPlay(44100.0, blockSize);
    HostileHost host(processor, 7);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block(2, blockSize);

    for (int i = 0; i < blocksBefore; ++i)
    {
        host.fillWithNoise(block);
        host.automate();
        processor.processBlock(block, midi);
    }

    host.fillWithNoise(block);
    // -1 selects the last index, 255 for this 256-sample block.
    const int position = c.position < 0 ? blockSize - 1 : c.position;
    const std::array<std::optional<float>, 2> hostileSamples{c.left, c.right};
    for (int channel = 0; channel < 2; ++channel)
        if (hostileSamples[static_cast<size_t>(channel)].has_value())
            block.setSample(channel, position, *hostileSamples[static_cast<size_t>(channel)]);
    processor.processBlock(block, midi);

    expectEnvelopesFinite(processor, "hostile block");
    for (int channel = 0; channel < 2; ++channel)
    {
        if (!hostileSamples[static_cast<size_t>(channel)].has_value())
        {
            EXPECT_TRUE(isAllFinite(block.getReadPointer(channel), blockSize)) << "clean channel " << channel;
        }
    }

    for (int i = 0; i < blocksAfter; ++i)
    {
        host.fillWithNoise(block);
        host.automate();
        processor.processBlock(block, midi);
        // ASSERT stops at the first block that still carries a non-finite value.
        ASSERT_TRUE(isAllFinite(block)) << "block " << i << " after the hostile sample";
    }
    expectEnvelopesFinite(processor, "after recovery");
}

INSTANTIATE_TEST_SUITE_P(
    HostileSamples, NonFiniteSample,
    ::testing::Values(NonFiniteSampleCase{"NaN on the left, first sample", quietNaN, {}, 0},
                      NonFiniteSampleCase{"NaN on the right, last sample", {}, quietNaN, -1},
                      NonFiniteSampleCase{"NaN on both channels", quietNaN, quietNaN, 100},
                      NonFiniteSampleCase{"+inf on the left", infinity, {}, 37},
                      NonFiniteSampleCase{"-inf on the right, last sample", {}, -infinity, -1},
                      NonFiniteSampleCase{"+inf on both channels", infinity, infinity, 0},
                      NonFiniteSampleCase{"+inf left, -inf right", infinity, -infinity, 5},
                      NonFiniteSampleCase{"NaN left, +inf right", quietNaN, infinity, 200}));

// Settings no host should send: sample rates that are zero, negative or not numbers, and
// normalised parameter values outside 0..1. The plug-in must keep playing finite audio.
namespace
{
class HostileSampleRate : public ::testing::TestWithParam<double>
{
};

enum class Automation
{
    off,
    on
};

// Runs 50 noise blocks of 128 stereo samples, requiring each to be finite, then checks the
// envelopes; with Automation::off the parameters keep whatever the caller set.
void expectFiniteNoiseBlocks(TarvikAudioProcessor& processor, HostileHost& host, Automation automation)
{
    constexpr int numBlocks = 50;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block(2, 128);
    for (int i = 0; i < numBlocks; ++i)
    {
        host.fillWithNoise(block);
        if (automation == Automation::on)
            host.automate();
        processor.processBlock(block, midi);
        ASSERT_TRUE(isAllFinite(block)) << "block " << i;
    }
    expectEnvelopesFinite(processor, "after the blocks");
}
} // namespace

TEST_P(HostileSampleRate, ProcessingStaysFinite)
{
    TarvikAudioProcessor processor;
    // The host only keeps a reference, so it can be made before prepareToPlay.
    HostileHost host(processor, 21);
    processor.prepareToPlay(GetParam(), 128);
    expectFiniteNoiseBlocks(processor, host, Automation::on);
}

// Zero, negative, NaN and infinite rates, plus 1 Hz and very high rates, none of which a host
// should announce.
INSTANTIATE_TEST_SUITE_P(Rates, HostileSampleRate,
                         ::testing::Values(0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                                           std::numeric_limits<double>::infinity(), 1.0, 1.0e7, 1.0e13));

namespace
{
class HostileNormalisedValue : public ::testing::TestWithParam<float>
{
};
} // namespace

TEST_P(HostileNormalisedValue, TheEngineStaysInRangeAndTheAudioFinite)
{
    TarvikAudioProcessor processor;
    processor.prepareToPlay(44100.0, 128);
    // Every parameter gets the same out-of-range normalised value, and no automation follows, so
    // that value is what the engine sees for all 50 blocks.
    for (const auto& definition : corvath::parameterDefinitions())
        processor.parameters.getParameter(definition.id)->setValueNotifyingHost(GetParam());

    HostileHost host(processor, 22);
    expectFiniteNoiseBlocks(processor, host, Automation::off);

    // What the engine works with, whatever the parameter holds (the framework lets a NaN
    // through its range clamp): a value inside the range.
    for (size_t index = 0; index < corvath::parameterDefinitions().size(); ++index)
    {
        const auto& definition = corvath::parameterDefinitions()[index];
        // A NaN target fails too, since both comparisons are false for NaN.
        const float target =
            processor.getSmoothedValue(static_cast<corvath::ParameterIndex>(index)).getTargetValue();
        EXPECT_TRUE(target >= definition.start && target <= definition.end)
            << definition.id << " targets " << target;
    }
}

INSTANTIATE_TEST_SUITE_P(OutsideZeroToOne, HostileNormalisedValue,
                         ::testing::Values(-1.0f, 2.0f, infinity, -infinity, quietNaN));
