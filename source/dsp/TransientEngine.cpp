#include "TransientEngine.h"

#include "BlockExp2.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace corvath
{
namespace
{
// The passes around the followers are independent from sample to sample. Where the CPU has
// AVX2 the compiler's eight-wide build of each runs instead of the baseline four-wide one:
// the same operations in the same order (nothing is contracted), so the same bits.
// The choice is made by a load-time resolver, which ThreadSanitizer builds cannot run.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVATH_THREAD_SANITIZER 1
#endif
#endif
#if defined(__x86_64__) && defined(__GLIBC__) && (defined(__GNUC__) || defined(__clang__)) &&                \
    !defined(__SANITIZE_THREAD__) && !defined(CORVATH_THREAD_SANITIZER)
#define CORVATH_WIDER_WHERE_AVAILABLE __attribute__((target_clones("avx2", "default")))
#else
#define CORVATH_WIDER_WHERE_AVAILABLE
#endif

// The detector is the rectified mean of the first two channels.
CORVATH_WIDER_WHERE_AVAILABLE void rectifiedMean(const float* __restrict left, const float* __restrict right,
                                                 float* __restrict detector, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        detector[i] = std::abs((right[i] + left[i]) * 0.5f);
}

CORVATH_WIDER_WHERE_AVAILABLE void rectified(const float* __restrict mono, float* __restrict detector,
                                             int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        detector[i] = std::abs(mono[i]);
}

CORVATH_WIDER_WHERE_AVAILABLE void applyBoost(float* __restrict samples, const float* __restrict boost,
                                              int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        // Where 2^t overflows, the largest finite float keeps a silent channel at 0
        // instead of inf * 0 = NaN; elsewhere the value is unchanged.
        const float gain = std::min(boost[i], std::numeric_limits<float>::max());
        const float x = samples[i];
        const float added = gain * x - x;
        samples[i] = (added + added) + x;
    }
}

// value < 0 ? 0 : value (NaN and -0 kept), without a branch: whether the fast envelope
// is above the scaled slow one flips with every attack and would often be mispredicted.
inline float notBelowZero(float value) noexcept
{
#if defined(__SSE__) || defined(__x86_64__)
    // MAXSS gives its first operand when it is the greater, else its second (also for NaN).
    return _mm_cvtss_f32(_mm_max_ss(_mm_setzero_ps(), _mm_set_ss(value)));
#else
    return value < 0.0f ? 0.0f : value;
#endif
}

bool sameBits(float a, float b) noexcept
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Sets a follower's times. Its coefficients depend on nothing but the times and the rate, so
// when none of them changed since it was last prepared, the coefficients in place are the ones
// prepareForPlayback would compute again, and its two exponentials are skipped.
void configureFollower(EnvelopeFollower& follower, float attackMs, float releaseMs, float rate,
                       bool alreadyPrepared) noexcept
{
    const bool unchanged = alreadyPrepared && sameBits(follower.attackMs, attackMs) &&
                           sameBits(follower.releaseMs, releaseMs) && sameBits(follower.sampleRate, rate);
    follower.attackMs = attackMs;
    follower.releaseMs = releaseMs;
    if (!unchanged)
        follower.prepareForPlayback(rate);
}
} // namespace

void TransientEngine::prepare(double sampleRate, int maximumBlockSize)
{
    // The followers' times hold in milliseconds at the host's rate; a rate the host
    // never gave (or gave as nonsense) falls back to the followers' construction rate.
    const auto rate = static_cast<float>(sampleRate);
    followerRate = std::isfinite(rate) && rate > 0.0f ? rate : fallbackFollowerRate;
    reserve(std::max(maximumBlockSize, 0));
}

bool TransientEngine::reserve(int numSamples) noexcept
{
    if (detectorBuffer.size() >= static_cast<size_t>(numSamples))
        return true;

    try
    {
        detectorBuffer.resize(static_cast<size_t>(numSamples));
        return true;
    }
    catch (...)
    {
        return false;
    }
}

void TransientEngine::process(juce::AudioBuffer<float>& buffer, int numInputs, int numOutputs,
                              const BlockSettings& settings) noexcept
{
    const int numSamples = buffer.getNumSamples();

    // The input trim runs under the host's floating-point mode, before denormals are flushed.
    buffer.applyGain(inputGain.gainFor(settings.inputDb));

    const juce::ScopedNoDenormals noDenormals;

    for (int channel = numInputs; channel < numOutputs; ++channel)
        buffer.clear(channel, 0, numSamples);

    configureFollowers(settings.slowReleaseMs, settings.fastReleaseMs);
    const float slowScale = speedGain.gainFor(settings.speed / 100.0f * maxSpeedDb);
    const float controlScale = punchGain.gainFor(settings.punch / 100.0f * maxPunchDb);

    computeDetector(buffer, numInputs, numSamples);
    computeControlSignal(numSamples, slowScale, controlScale);
    shapeChannels(buffer, numInputs, numSamples);

    buffer.applyGain(outputGain.gainFor(settings.outputDb));
}

void TransientEngine::configureFollowers(float slowReleaseMs, float fastReleaseMs) noexcept
{
    configureFollower(slowEnvelope, slowAttackMs, slowReleaseMs, followerRate, followersPrepared);
    configureFollower(fastEnvelope, fastAttackMs, fastReleaseMs, followerRate, followersPrepared);
    followersPrepared = true;
}

void TransientEngine::computeDetector(const juce::AudioBuffer<float>& buffer, int numInputs,
                                      int numSamples) noexcept
{
    float* control = detectorBuffer.data();

    // The detector is the rectified mean of the first two channels (or the only one).
    if (numInputs >= 2)
        rectifiedMean(buffer.getReadPointer(0), buffer.getReadPointer(1), control, numSamples);
    else if (numInputs == 1)
        rectified(buffer.getReadPointer(0), control, numSamples);
    else
        std::fill(control, control + numSamples, 0.0f);
}

void TransientEngine::computeControlSignal(int numSamples, float slowScale, float controlScale) noexcept
{
    float* control = detectorBuffer.data();

    // The followers' recurrences are the only serial part of the block; the control value
    // t = P * max(F - G * S, 0) rides along in the same pass, off their dependency chain.
    // Working on copies keeps both envelopes in registers: written through the members,
    // every store to the control signal could alias them and would force a reload.
    EnvelopeShaper fast = fastEnvelope;
    EnvelopeShaper2 slow = slowEnvelope;
    for (int i = 0; i < numSamples; ++i)
    {
        const float detector = control[i];
        const float fastLevel = fast.advance(detector);
        const float slowLevel = slow.advance(detector);
        const float rise = notBelowZero(fastLevel - slowLevel * slowScale);
        control[i] = rise * controlScale;
    }
    fastEnvelope.envelope = fast.envelope;
    slowEnvelope.envelope = slow.envelope;
}

void TransientEngine::shapeChannels(juce::AudioBuffer<float>& buffer, int numInputs, int numSamples) noexcept
{
    float* control = detectorBuffer.data();

    // 2^t is shared by all channels, computed once per sample for all of them.
    exp2Block(control, control, numSamples);

    for (int channel = 0; channel < numInputs; ++channel)
        applyBoost(buffer.getWritePointer(channel), control, numSamples);
}
} // namespace corvath
