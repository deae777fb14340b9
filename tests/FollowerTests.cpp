/*
 * Checks the envelope followers and the transient engine's two follower kernels. The first tests
 * use each follower on its own: the coefficient a time in milliseconds gives at a sample rate,
 * times or rates that give a coefficient of exactly one, non-finite input, preparing a second
 * time, and a follower that was never prepared. The last two tests run the engine one sample per
 * block and then in whole blocks. They require both kernels, and the engine's own choice between
 * them, to match the standalone followers and each other bit for bit.
 */
#include "dsp/CorvathTransientDesigner.h"
#include "dsp/TransientEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Sets both times before calling prepareForPlayback, because the tests expect preparation to turn
// those times into coefficients.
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
    // The expected values fit 1 − exp(−1 / n), where n = timeMs × 44100 / 1000. For 20 ms, n is
    // 882 samples, which gives about 0.0011331; 5 ms gives 220.5 samples, and 300 ms gives 13230.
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
    // Zero and negative times, and zero and negative rates, must all give exactly 1, so each step
    // copies the detector straight into the envelope.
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
    // With a coefficient of one in both directions, each input comes straight back: 0.5 to 0.25
    // falls, 0.25 to 0.9 rises, and 0.9 to 0.0 falls to the bottom.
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
    // The first step from zero toward 1 moves the envelope by exactly the 20 ms coefficient from
    // the table above.
    EXPECT_NEAR(first, 0.0011331f, 5e-8);

    float sample = 1.0f;
    // This loop adds 881 samples to the first one, 882 in all, which is one time constant at 44100
    // Hz: (1 − c)^882 ≈ e^−1, so the envelope reaches about 0.632.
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
    // A 0 ms attack would copy the input, so the 0.4 must come back bit for bit while the 5 ms
    // release coefficient is in effect.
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
        // A fresh follower for each input keeps one non-finite value from affecting the next case.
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
        // A 0 input after 0.25 must pull the envelope down through the 50 ms release, so it must
        // neither stay held nor go non-finite.
        EXPECT_LT(next, 0.25f);
    }
}

TEST(Follower, PreparingAgainWithTheSameTimesChangesNothing)
{
    auto follower = preparedFollower<EnvelopeShaper>(20.0f, 123.0f, 48000.0f);
    follower.envelope = 0.6f;
    const float attack = follower.attackCoefficient;
    const float release = follower.releaseCoefficient;
    // A second preparation at the same rate must keep the running envelope rather than resetting
    // it.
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
    // The default 44100 Hz rate is already set, yet before prepareForPlayback a 0.8 input still
    // comes out as 0.
    EXPECT_EQ(sample, 0.0f);
}

// The engine steps its followers through one of two kernels, chosen block by block. Each must
// move the envelopes exactly as EnvelopeFollower::advance does, sample by sample: attacks,
// releases, a detector equal to the envelope, and detectors without a value.
TEST(Follower, EveryEngineKernelStepsTheEnvelopesAsTheFollowerDoes)
{
    // The engine's parameters and both reference followers share the same 7 ms release, so their
    // envelopes can match exactly.
    constexpr float rate = 48000.0f, releaseMs = 7.0f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const float largest = std::numeric_limits<float>::max();
    // The first 18 samples set up attacks, releases, repeats equal to the envelope, NaN, the
    // infinities and the largest magnitudes, before the random tail.
    std::vector<float> input = {0.5f,  0.5f,  0.7f,    -0.1f, nan,  0.3f,     infinity, 0.2f, -infinity,
                                0.25f, 1e30f, largest, 0.0f,  0.6f, -largest, 0.6f,     0.6f, nan};
    juce::Random random(26);
    // The first 10 of every 200 samples are scaled to ±2 and the rest to ±0.25, so bursts force
    // attacks followed by long releases.
    for (int i = 0; i < 3000; ++i)
        input.push_back((random.nextFloat() - 0.5f) * (i % 200 < 10 ? 4.0f : 0.5f));

    for (const auto kernel : {corvath::FollowerKernel::branches, corvath::FollowerKernel::masks})
    {
        if (!corvath::TransientEngine::followerKernelIsSupported(kernel))
            continue;
        SCOPED_TRACE(kernel == corvath::FollowerKernel::masks ? "masks" : "branches");
        corvath::TransientEngine engine;
        engine.useFollowerKernel(kernel);
        engine.prepare(rate, 1);
        auto fast = preparedFollower<EnvelopeShaper>(corvath::TransientEngine::fastAttackMs, releaseMs, rate);
        auto slow =
            preparedFollower<EnvelopeShaper2>(corvath::TransientEngine::slowAttackMs, releaseMs, rate);

        for (size_t i = 0; i < input.size(); ++i)
        {
            // One sample per block, so that the envelopes can be compared after every sample.
            juce::AudioBuffer<float> block(1, 1);
            block.setSample(0, 0, input[i]);
            engine.process(block, 1, 1, {0.0f, releaseMs, releaseMs, 40.0f, 70.0f, 0.0f});

            // Denormals flush here the same way they do inside the engine, so tiny releases round
            // identically on both sides.
            const juce::ScopedNoDenormals asInTheEngine;
            const float detector = std::abs(input[i]);
            const float fastLevel = fast.advance(detector), slowLevel = slow.advance(detector);
            // memcmp compares bits, so a NaN envelope or the sign of a zero must match as well,
            // which == would not check.
            ASSERT_EQ(std::memcmp(&engine.fastFollower().envelope, &fastLevel, sizeof fastLevel), 0)
                << "sample " << i << ": " << engine.fastFollower().envelope << " instead of " << fastLevel;
            ASSERT_EQ(std::memcmp(&engine.slowFollower().envelope, &slowLevel, sizeof slowLevel), 0)
                << "sample " << i << ": " << engine.slowFollower().envelope << " instead of " << slowLevel;
        }
    }
}

// Blocks of noise and blocks of smooth decays, in turn, and hostile values among them: the
// engine that chooses its kernel for each block shapes them bit for bit as either kernel alone.
TEST(Follower, TheKernelChosenForEachBlockChangesNoBit)
{
    constexpr int blockSize = 64, numBlocks = 40;
    juce::AudioBuffer<float> input(2, blockSize * numBlocks);
    juce::Random random(9);
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        // Even-numbered blocks are noise and odd-numbered blocks are a decay; channel 1's decay
        // starts one sample further along.
        const bool noisy = (i / blockSize) % 2 == 0;
        for (int channel = 0; channel < 2; ++channel)
            input.setSample(channel, i,
                            noisy ? random.nextFloat() * 1.6f - 0.8f
                                  : 0.9f * std::exp(-0.01f * static_cast<float>(i % blockSize + channel)));
    }
    // The NaN falls in block 3, a smooth block, and the infinity in block 6, a noisy one.
    input.setSample(0, 3 * blockSize + 5, std::numeric_limits<float>::quiet_NaN());
    input.setSample(1, 6 * blockSize + 9, std::numeric_limits<float>::infinity());

    std::vector<juce::AudioBuffer<float>> outputs;
    // −1 lets the engine choose per block, 0 forces branches and 1 forces masks, which is skipped
    // where it is not supported.
    for (const int forced : {-1, 0, 1})
    {
        if (forced == 1 &&
            !corvath::TransientEngine::followerKernelIsSupported(corvath::FollowerKernel::masks))
            continue;
        corvath::TransientEngine engine;
        if (forced >= 0)
            engine.useFollowerKernel(forced == 0 ? corvath::FollowerKernel::branches
                                                 : corvath::FollowerKernel::masks);
        engine.prepare(44100.0, blockSize);
        auto output = input;
        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            // This buffer points into output's own channels from start on, so process writes each
            // block in place.
            juce::AudioBuffer<float> block(output.getArrayOfWritePointers(), 2, start, blockSize);
            engine.process(block, 2, 2, {0.0f, 20.0f, 20.0f, 30.0f, 60.0f, 0.0f});
        }
        outputs.push_back(output);
    }
    // Every run is compared against the first one, the engine's own choice, including the run that
    // is itself first.
    for (const auto& output : outputs)
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ(std::memcmp(output.getReadPointer(channel), outputs.front().getReadPointer(channel),
                                  sizeof(float) * static_cast<size_t>(output.getNumSamples())),
                      0);
}
