#include "CorvathTransientDesigner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
template <typename Follower>
Follower preparedFollower(float attackMs, float releaseMs, float sampleRate = 44100.0f)
{
    Follower follower;
    follower.attackMs = attackMs;
    follower.releaseMs = releaseMs;
    follower.prepareForPlayback(sampleRate);
    return follower;
}
} // namespace

TEST(Follower, CoefficientsForTypicalTimesAt44100)
{
    struct Case
    {
        float timeMs;
        float expected;
    };
    const Case cases[] = {{20.0f, 0.0011331f}, {5.0f, 0.0045249f}, {300.0f, 0.0000756f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.timeMs);
        EXPECT_NEAR(EnvelopeFollower::coefficientFor(c.timeMs, 44100.0f), c.expected, 5e-8);
    }
}

TEST(Follower, ZeroTimeOrNonPositiveRateGivesAnExactCoefficientOfOne)
{
    struct Case
    {
        float timeMs;
        float sampleRate;
    };
    const Case cases[] = {{0.0f, 44100.0f}, {-3.0f, 44100.0f}, {20.0f, 0.0f}, {20.0f, -48000.0f}};

    for (const auto& c : cases)
        EXPECT_EQ(EnvelopeFollower::coefficientFor(c.timeMs, c.sampleRate), 1.0f);
}

TEST(Follower, InstantAttackTakesOverTheInputExactly)
{
    auto follower = preparedFollower<EnvelopeShaper>(0.0f, 100.0f);
    float sample = 0.73f;
    follower.processAudioSample(sample);
    EXPECT_EQ(sample, 0.73f);
    EXPECT_EQ(follower.envelope, 0.73f);
}

TEST(Follower, WithoutAUsableRateTheOutputFollowsTheInput)
{
    auto follower = preparedFollower<EnvelopeShaper2>(20.0f, 300.0f, 0.0f);
    for (float input : {0.5f, 0.25f, 0.9f, 0.0f})
    {
        float sample = input;
        follower.processAudioSample(sample);
        EXPECT_EQ(sample, input);
    }
}

TEST(Follower, StepResponseOfA20MsAttack)
{
    auto follower = preparedFollower<EnvelopeShaper2>(20.0f, 300.0f);
    float first = 1.0f;
    follower.processAudioSample(first);
    EXPECT_NEAR(first, 0.0011331f, 5e-8);

    float sample = 1.0f;
    for (int i = 1; i < 882; ++i)
    {
        sample = 1.0f;
        follower.processAudioSample(sample);
    }
    EXPECT_NEAR(sample, 1.0f - std::exp(-1.0f), 1e-3);
}

TEST(Follower, InputEqualToTheEnvelopeTakesTheReleaseBranchAndHolds)
{
    auto follower = preparedFollower<EnvelopeShaper>(0.0f, 5.0f);
    follower.envelope = 0.4f;
    float sample = 0.4f;
    follower.processAudioSample(sample);
    EXPECT_EQ(sample, 0.4f);
    EXPECT_EQ(follower.envelope, 0.4f);
}

TEST(Follower, NonFiniteInputHoldsTheEnvelopeAndWritesItOut)
{
    const float inputs[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    for (float input : inputs)
    {
        SCOPED_TRACE(input);
        auto follower = preparedFollower<EnvelopeShaper2>(20.0f, 50.0f);
        follower.envelope = 0.25f;
        float sample = input;
        follower.processAudioSample(sample);
        EXPECT_EQ(sample, 0.25f);
        EXPECT_EQ(follower.envelope, 0.25f);

        // Finite input afterwards is followed as usual.
        float next = 0.0f;
        follower.processAudioSample(next);
        EXPECT_TRUE(std::isfinite(next));
        EXPECT_LT(next, 0.25f);
    }
}

TEST(Follower, PreparingAgainWithTheSameTimesChangesNothing)
{
    auto follower = preparedFollower<EnvelopeShaper>(20.0f, 123.0f, 48000.0f);
    follower.envelope = 0.6f;
    const float attack = follower.attackCoefficient;
    const float release = follower.releaseCoefficient;
    follower.prepareForPlayback(48000.0f);
    EXPECT_EQ(follower.attackCoefficient, attack);
    EXPECT_EQ(follower.releaseCoefficient, release);
    EXPECT_EQ(follower.envelope, 0.6f);
    EXPECT_EQ(follower.sampleRate, 48000.0f);
}

TEST(Follower, NewFollowerHoldsZeroUntilPrepared)
{
    EnvelopeShaper follower;
    EXPECT_EQ(follower.sampleRate, 44100.0f);
    float sample = 0.8f;
    follower.processAudioSample(sample);
    EXPECT_EQ(sample, 0.0f);
}
