#pragma once

#include <cmath>
#include <limits>

/** An effect that is prepared for a sample rate and then processes single samples in place. */
class AudioDevEffect
{
public:
    /** Brings the effect's coefficients up to date for the given sample rate. */
    virtual void prepareForPlayback(float sampleRate) = 0;
    /** Processes one sample in place. */
    virtual void processAudioSample(float& sample) = 0;

protected:
    // Followers are owned by value and never deleted through this base; the engine copies them
    // to run a block on local copies.
    AudioDevEffect() = default;
    AudioDevEffect(const AudioDevEffect&) = default;
    AudioDevEffect& operator=(const AudioDevEffect&) = default;
    ~AudioDevEffect() = default;
};

/**
    A one-pole envelope follower with separate attack and release weights.

    The owner writes attackMs and releaseMs, then calls prepareForPlayback. Each
    sample moves the envelope towards the input by the attack weight when the
    input is above the envelope and by the release weight otherwise; the sample is
    replaced by the new envelope. The follower does not rectify its input.
*/
class EnvelopeFollower : public AudioDevEffect
{
public:
    /** Recomputes both coefficients for the stored times and the given rate; keeps the envelope. */
    void prepareForPlayback(float newSampleRate) override;

    /** Advances the envelope by one input sample and writes the envelope into the sample. */
    void processAudioSample(float& sample) override { sample = advance(sample); }

    /** The same step as processAudioSample, returning the new envelope. */
    inline float advance(float input) noexcept
    {
        // The single-precision order (difference, product, sum) is part of the result.
        // Non-finite input (NaN or an infinity) holds the envelope: an infinity would
        // otherwise turn it into NaN for good.
        if (input > envelope && input <= std::numeric_limits<float>::max())
            envelope = envelope + (input - envelope) * attackCoefficient;
        else if (input <= envelope && input >= -std::numeric_limits<float>::max())
            envelope = envelope + (input - envelope) * releaseCoefficient;
        return envelope;
    }

    /** The weight for a time of timeMs milliseconds at sampleRate Hz: 1 - e^(-1 / (T * 0.001 * R)). */
    static float coefficientFor(float timeMs, float sampleRate) noexcept;

    float envelope = 0.0f;
    float sampleRate = 44100.0f;
    float attackMs = 0.0f;
    float releaseMs = 0.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;

protected:
    EnvelopeFollower() = default;
    EnvelopeFollower(const EnvelopeFollower&) = default;
    EnvelopeFollower& operator=(const EnvelopeFollower&) = default;
    ~EnvelopeFollower() = default;
};

// The two followers behave identically and differ only in the times the engine gives them.
// They are still two classes, on purpose: each role has its own type, so the fast and the slow
// follower cannot be swapped by accident. Nothing is missing from them.

/** The fast follower of the shaper: instant attack, user release. */
class EnvelopeShaper final : public EnvelopeFollower
{
};

/** The slow follower of the shaper: 20 ms attack, user release. */
class EnvelopeShaper2 final : public EnvelopeFollower
{
};
