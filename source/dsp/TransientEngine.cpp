#include "dsp/TransientEngine.h"

#include "dsp/BlockExp2.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE__) || defined(__x86_64__)
#define CORVATH_FOLLOWER_LANES 1
#include <xmmintrin.h>
#else
#define CORVATH_FOLLOWER_LANES 0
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
#if CORVATH_FOLLOWER_LANES
    // MAXSS gives its first operand when it is the greater, else its second (also for NaN).
    return _mm_cvtss_f32(_mm_max_ss(_mm_setzero_ps(), _mm_set_ss(value)));
#else
    return value < 0.0f ? 0.0f : value;
#endif
}

// The followers' recurrences are the only serial part of the block; the control value
// t = P * max(F - G * S, 0) rides along in the same pass, off their dependency chain.
// Working on copies keeps both envelopes in registers: written through the members,
// every store to the control signal could alias them and would force a reload.
void followWithBranches(float* control, int numSamples, EnvelopeShaper& fastEnvelope,
                        EnvelopeShaper2& slowEnvelope, float slowScale, float controlScale) noexcept
{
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

#if CORVATH_FOLLOWER_LANES
// The same with both followers side by side (the fast one in lane 0, the slow one in lane 1)
// and each decision of EnvelopeFollower::advance a mask instead of a branch. Each lane
// computes the same operations in the same order as advance (difference, product, sum), so
// the same bits. A held lane adds +0 instead, which leaves every envelope but -0 as it is, and
// the engine's envelopes are never -0: they start at +0 and follow a rectified detector (+0 or
// above, or no value at all), so every sum lies at +0 or above. Selecting the product rather
// than the sum keeps a select off the chain from one sample to the next. Returns how often the
// detector crossed an envelope, where a branch would have changed its direction: counted off
// the chain, it costs this kernel nothing.
int followWithMasks(float* control, int numSamples, EnvelopeShaper& fastEnvelope,
                    EnvelopeShaper2& slowEnvelope, float slowScale, float controlScale) noexcept
{
    int crossings = 0, wasAbove = 0; // a bit for each follower
    const __m128 attack =
        _mm_setr_ps(fastEnvelope.attackCoefficient, slowEnvelope.attackCoefficient, 0.0f, 0.0f);
    const __m128 release =
        _mm_setr_ps(fastEnvelope.releaseCoefficient, slowEnvelope.releaseCoefficient, 0.0f, 0.0f);
    const __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());
    const __m128 lowest = _mm_set1_ps(-std::numeric_limits<float>::max());
    const __m128 slowFactor = _mm_set_ss(slowScale), controlFactor = _mm_set_ss(controlScale);
    __m128 envelopes = _mm_setr_ps(fastEnvelope.envelope, slowEnvelope.envelope, 0.0f, 0.0f);
    for (int i = 0; i < numSamples; ++i)
    {
        const __m128 detector = _mm_set1_ps(control[i]);
        // Rising towards a finite input takes the attack weight; falling (or staying) towards
        // one that is not minus infinity takes the release weight; anything else holds.
        const __m128 above = _mm_cmpgt_ps(detector, envelopes);
        const __m128 rises = _mm_and_ps(above, _mm_cmple_ps(detector, largest));
        const __m128 falls = _mm_and_ps(_mm_cmple_ps(detector, envelopes), _mm_cmpge_ps(detector, lowest));
        const __m128 difference = _mm_sub_ps(detector, envelopes);
        const __m128 step = _mm_or_ps(_mm_and_ps(rises, _mm_mul_ps(difference, attack)),
                                      _mm_and_ps(falls, _mm_mul_ps(difference, release)));
        envelopes = _mm_add_ps(envelopes, step);
        const int aboveBits = _mm_movemask_ps(above) & 0x3;
        crossings += ((aboveBits ^ wasAbove) & 1) + ((aboveBits ^ wasAbove) >> 1);
        wasAbove = aboveBits;

        // t = P * max(F - G * S, 0), as notBelowZero does it.
        const __m128 slowLevel = _mm_shuffle_ps(envelopes, envelopes, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 rise =
            _mm_max_ss(_mm_setzero_ps(), _mm_sub_ss(envelopes, _mm_mul_ss(slowLevel, slowFactor)));
        _mm_store_ss(control + i, _mm_mul_ss(rise, controlFactor));
    }
    fastEnvelope.envelope = _mm_cvtss_f32(envelopes);
    slowEnvelope.envelope = _mm_cvtss_f32(_mm_shuffle_ps(envelopes, envelopes, _MM_SHUFFLE(1, 1, 1, 1)));
    return crossings;
}
#endif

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

bool TransientEngine::followerKernelIsSupported(FollowerKernel kernel) noexcept
{
    return kernel == FollowerKernel::branches || CORVATH_FOLLOWER_LANES;
}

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
    // Where the detector crosses the envelopes often (noise, dense mixes, a short release), the
    // followers' branches are mispredicted about as often and the masks are faster; where it
    // rises and falls in long runs (drums, tones, a long release) the branches are predicted
    // and cost less than the masks. Both give the same bits. Only the masks count crossings
    // for free, so while the branches run, the masks take a block every so often to count.
    bool useMasks = masksPay;
    if (!forcedKernel && !masksPay && followerKernelIsSupported(FollowerKernel::masks) &&
        ++blocksSinceCrossingsCounted >= blocksBetweenCrossingCounts)
        useMasks = true;
    [[maybe_unused]] const auto kernel =
        forcedKernel.value_or(useMasks ? FollowerKernel::masks : FollowerKernel::branches);
#if CORVATH_FOLLOWER_LANES
    if (kernel == FollowerKernel::masks)
    {
        const int crossings =
            followWithMasks(control, numSamples, fastEnvelope, slowEnvelope, slowScale, controlScale);
        // Counted over both followers, more than one sample in four is well past where the
        // branches' mispredictions cost more than the masks, and noise gives more than one in
        // three. The masks keep running down to one in eight, so that a block of noise that
        // happens to cross less does not hand the next ones to the branches.
        masksPay = crossings * (masksPay ? 8 : 4) > numSamples;
        blocksSinceCrossingsCounted = 0;
        return;
    }
#endif
    followWithBranches(control, numSamples, fastEnvelope, slowEnvelope, slowScale, controlScale);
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
