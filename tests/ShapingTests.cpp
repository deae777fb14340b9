/*
 * Checks the processor's sample-level shaping output against fixed expected values. It also checks
 * how its fast and slow envelope followers track, decay and get configured. Each test builds a
 * fresh processor, sets parameters and channel layout, and then calls prepareToPlay. It then runs
 * one or more blocks through `processOneBlock` and inspects the returned per-channel samples and
 * the followers' public state. Later blocks see the follower and smoothing state left by earlier
 * ones.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using corvath::test::processOneBlock;
using corvath::test::setChannels;
using corvath::test::setParameter;

namespace
{
// Sets the channel count before calling prepareToPlay, so preparation sees the final layout, and
// uses a 512-sample maximum block.
std::unique_ptr<TarvikAudioProcessor> preparedProcessor(int numChannels, double sampleRate = 44100.0)
{
    auto processor = std::make_unique<TarvikAudioProcessor>();
    setChannels(*processor, numChannels);
    processor->prepareToPlay(sampleRate, 512);
    return processor;
}
} // namespace

TEST(Shaping, MonoConstantHalfWithDefaultSettings)
{
    auto processor = preparedProcessor(1);
    const auto out = processOneBlock(*processor, {{0.5f, 0.5f, 0.0f}});

    // The default gain turns 0.5 into about 0.914, roughly 1.83 times. The third sample's zero
    // input must come out exactly zero.
    EXPECT_FLOAT_EQ(out[0][0], 0.9136583f);
    EXPECT_FLOAT_EQ(out[0][1], 0.9131038f);
    EXPECT_EQ(out[0][2], 0.0f);
    EXPECT_FLOAT_EQ(processor->getFastEnvelope().envelope, 0.4977376f);
}

TEST(Shaping, StereoFullPunchAndSpeedBoostsBothChannelsWithOneControlValue)
{
    // This test keeps the default layout and sets parameters before preparation.
    auto processor = std::make_unique<TarvikAudioProcessor>();
    setParameter(*processor, punchID, 100.0f);
    setParameter(*processor, speedID, 100.0f);
    processor->prepareToPlay(44100.0, 512);

    const auto out = processOneBlock(*processor, {{0.5f}, {0.3f}});
    // Both outputs are about 10.4567 times their inputs (5.228364 / 0.5 and 3.137018 / 0.3). This
    // shows that one shared gain applies to both channels.
    EXPECT_FLOAT_EQ(out[0][0], 5.228364f);
    EXPECT_FLOAT_EQ(out[1][0], 3.137018f);
}

TEST(Shaping, SilenceStaysSilentWhileTheEnvelopesDecay)
{
    auto processor = preparedProcessor(2);
    // A loud first block charges both envelopes, so the silent block that follows has something to
    // decay from.
    processOneBlock(*processor, {std::vector<float>(64, 0.8f), std::vector<float>(64, 0.8f)});
    const float fastBefore = processor->getFastEnvelope().envelope;
    const float slowBefore = processor->getSlowEnvelope().envelope;

    const auto out =
        processOneBlock(*processor, {std::vector<float>(256, 0.0f), std::vector<float>(256, 0.0f)});
    for (const auto& channel : out)
        for (float sample : channel)
            ASSERT_EQ(sample, 0.0f);
    EXPECT_LT(processor->getFastEnvelope().envelope, fastBefore);
    EXPECT_LT(processor->getSlowEnvelope().envelope, slowBefore);
}

TEST(Shaping, AnEmptyBlockStillDrawsAndConfiguresTheFollowers)
{
    auto processor = preparedProcessor(2);
    setParameter(*processor, releaseID, 200.0f);
    // Even with zero samples, the block must take the smoothed release step and reconfigure the
    // followers.
    processOneBlock(*processor, {{}, {}});

    EXPECT_TRUE(processor->getSmoothedValue(corvath::ParameterIndex::release).isSmoothing());
    // With a release of 200 ms, the slow follower's release is 5 + 195 / 44, about 9.43 ms.
    const float expectedSlowRelease = 5.0f + (200.0f - 5.0f) / 44.0f;
    EXPECT_FLOAT_EQ(processor->getSlowEnvelope().releaseMs, expectedSlowRelease);
    EXPECT_EQ(processor->getSlowEnvelope().releaseCoefficient,
              EnvelopeFollower::coefficientFor(processor->getSlowEnvelope().releaseMs, 44100.0f));
    EXPECT_EQ(processor->getFastEnvelope().attackCoefficient, 1.0f);
}

TEST(Shaping, FollowerTimesHoldInMillisecondsAtEverySampleRate)
{
    for (double rate : {44100.0, 96000.0, 192000.0})
    {
        SCOPED_TRACE(rate);
        auto processor = preparedProcessor(1, rate);
        processOneBlock(*processor, {{0.1f}});
        const auto& slow = processor->getSlowEnvelope();
        EXPECT_EQ(slow.sampleRate, static_cast<float>(rate));
        // A 20 ms attack must give the coefficient for the actual rate, so follower timings stay
        // in milliseconds rather than in samples.
        EXPECT_EQ(slow.attackCoefficient, EnvelopeFollower::coefficientFor(20.0f, static_cast<float>(rate)));
    }
}

TEST(Shaping, WithSpeedAConstantInputPassesUnchangedOnceTheSlowEnvelopeCatchesUp)
{
    auto processor = std::make_unique<TarvikAudioProcessor>();
    setParameter(*processor, speedID, 100.0f);
    setParameter(*processor, punchID, 50.0f);
    setChannels(*processor, 1);
    processor->prepareToPlay(44100.0, 4096);

    const auto out = processOneBlock(*processor, {std::vector<float>(4096, 0.5f)});
    // The first sample is boosted before the slow envelope catches up. After 4096 samples of
    // constant input, the output returns exactly to 0.5.
    EXPECT_GT(out[0][0], 0.5f);
    EXPECT_EQ(out[0].back(), 0.5f);
}

TEST(Shaping, OutputChannelsBeyondTheInputsComeOutSilent)
{
    // The plug-in itself only accepts matching layouts; a host-side variant shows the clearing.
    struct WideningProcessor : TarvikAudioProcessor
    {
        bool isBusesLayoutSupported(const BusesLayout&) const override { return true; }
    };
    WideningProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::mono());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    ASSERT_TRUE(processor.setBusesLayout(layout));
    processor.prepareToPlay(44100.0, 512);

    // The second output channel is fed nonzero data but must be cleared, while channel 0 matches
    // the mono default result.
    const auto out = processOneBlock(processor, {{0.5f, 0.2f}, {0.7f, -0.3f}});
    EXPECT_FLOAT_EQ(out[0][0], 0.9136583f);
    EXPECT_EQ(out[1][0], 0.0f);
    EXPECT_EQ(out[1][1], 0.0f);
}

TEST(Shaping, OverflowingBoostKeepsASilentChannelSilent)
{
    auto processor = std::make_unique<TarvikAudioProcessor>();
    setParameter(*processor, punchID, 100.0f);
    setParameter(*processor, inputID, 24.0f);
    processor->prepareToPlay(44100.0, 512);

    // A +24 dB input with full punch on a 1e6 sample may overflow. Even so, the silent channel
    // must stay exactly zero and the loud one must not become NaN.
    const auto out = processOneBlock(*processor, {{1.0e6f}, {0.0f}});
    EXPECT_EQ(out[1][0], 0.0f);
    EXPECT_FALSE(std::isnan(out[0][0]));
}

TEST(Shaping, OneInfiniteSampleDoesNotSilenceTheFollowingBlocks)
{
    auto processor = preparedProcessor(2);
    const float inf = std::numeric_limits<float>::infinity();
    // The infinite sample sits mid-block. The next block checks that both envelopes and every
    // output recover to finite values.
    processOneBlock(*processor, {{0.3f, inf, 0.3f}, {0.3f, 0.2f, 0.3f}});
    const auto out = processOneBlock(*processor, {{0.25f, 0.5f}, {-0.25f, 0.1f}});

    EXPECT_TRUE(std::isfinite(processor->getFastEnvelope().envelope));
    EXPECT_TRUE(std::isfinite(processor->getSlowEnvelope().envelope));
    for (const auto& channel : out)
        for (float sample : channel)
            EXPECT_TRUE(std::isfinite(sample));
}
