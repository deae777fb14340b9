#pragma once

#include "dsp/CorvathTransientDesigner.h"
#include "dsp/DecibelGainCache.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

namespace corvath
{
/** The values one block is processed with, drawn by the owner from its smoothed parameters. */
struct BlockSettings
{
    float inputDb;
    /** Release is drawn twice per block, once for each follower: the slow one gets the first
        draw and the fast one the second, so during a ramp the two release at slightly
        different times. That offset is part of the sound. */
    float slowReleaseMs;
    float fastReleaseMs;
    float speed; // 0..100
    float punch; // 0..100
    float outputDb;
};

/** The ways the engine can step its followers. Every kernel gives the same bits; they differ
    only in speed, which depends on the signal. */
enum class FollowerKernel
{
    branches, // EnvelopeFollower::advance itself: the fastest while the detector moves smoothly
    masks     // both followers at once, masks for branches (x86): the fastest over noise
};

/**
    The transient designer's audio path, free of any host: input trim, a detector from the first
    two channels, a fast and a slow envelope follower, the control value
    t = P * max(F - G * S, 0), the law y = x + 2 * (2^t * x - x) on every channel, output trim.
    Each block is processed in place with the values it is given; the followers' envelopes
    carry over from block to block.
*/
class TransientEngine
{
public:
    static constexpr float slowAttackMs = 20.0f;
    static constexpr float fastAttackMs = 0.0f; // an attack coefficient of exactly 1: instant
    static constexpr float maxSpeedDb = 6.0f;   // speed 100 lifts the slow envelope by 6 dB
    static constexpr float maxPunchDb = 16.0f;  // punch 100 scales t by 16 dB
    /** The rate the followers are built with, and fall back to without a usable host rate. */
    static constexpr float fallbackFollowerRate = 44100.0f;

    /** Sets the followers' rate and sizes the working memory for blocks of up to
        maximumBlockSize samples. Not on the audio thread. */
    void prepare(double sampleRate, int maximumBlockSize);

    /** Makes room for a block of numSamples, which allocates only when the host sends a block
        longer than it announced. False when that fails: the block must then not be processed. */
    bool reserve(int numSamples) noexcept;

    /** Shapes the first numInputs channels of buffer in place and clears those from numInputs
        to numOutputs - 1. The buffer's length must have been reserved. */
    void process(juce::AudioBuffer<float>& buffer, int numInputs, int numOutputs,
                 const BlockSettings& settings) noexcept;

    /** Whether this build can run a kernel. */
    static bool followerKernelIsSupported(FollowerKernel kernel) noexcept;
    /** Steps the followers through one kernel in every block, which must be supported, instead
        of choosing for each block; for the checks and benchmarks that go through each one.
        Not on the audio thread. */
    void useFollowerKernel(FollowerKernel kernel) noexcept { forcedKernel = kernel; }

    /** The followers as the last block left them, for diagnostics and tests. */
    const EnvelopeShaper& fastFollower() const noexcept { return fastEnvelope; }
    const EnvelopeShaper2& slowFollower() const noexcept { return slowEnvelope; }

private:
    void configureFollowers(float slowReleaseMs, float fastReleaseMs) noexcept;
    void computeDetector(const juce::AudioBuffer<float>& buffer, int numInputs, int numSamples) noexcept;
    void computeControlSignal(int numSamples, float slowScale, float controlScale) noexcept;
    void shapeChannels(juce::AudioBuffer<float>& buffer, int numInputs, int numSamples) noexcept;

    float followerRate = fallbackFollowerRate;
    EnvelopeShaper fastEnvelope;
    EnvelopeShaper2 slowEnvelope;
    // False until the first block has computed the followers' coefficients.
    bool followersPrepared = false;
    std::optional<FollowerKernel> forcedKernel; // none: chosen for each block
    // Whether the detector crossed the envelopes often enough, where that was last counted,
    // for the masks to be the faster kernel; and how many blocks ago that was.
    static constexpr int blocksBetweenCrossingCounts = 16;
    bool masksPay = false;
    int blocksSinceCrossingsCounted = 0;
    DecibelGainCache inputGain, speedGain, punchGain, outputGain;

    // Per sample of the block: the rectified detector, then the control value t,
    // then the gain 2^t shared by all channels. Sized ahead of the audio thread.
    std::vector<float> detectorBuffer;
};
} // namespace corvath
