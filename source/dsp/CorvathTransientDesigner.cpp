/*
 * Derives the followers' per-sample weights from millisecond times, and prepareForPlayback
 * refreshes both weights for a new rate.
 */
#include "dsp/CorvathTransientDesigner.h"

float EnvelopeFollower::coefficientFor(float timeMs, float rate) noexcept
{
    // A zero or negative time or rate gives weight 1, the whole step to the input at once.
    if (rate <= 0.0f || timeMs <= 0.0f)
        return 1.0f;

    const float seconds = timeMs * 0.001f;
    // For example, 20 ms at 44100 Hz is 882 samples, which gives a weight of about 0.00113.
    const float samples = seconds * rate;
    const float exponent = -1.0f / samples;
    return 1.0f - std::exp(exponent);
}

void EnvelopeFollower::prepareForPlayback(float newSampleRate)
{
    sampleRate = newSampleRate;
    attackCoefficient = coefficientFor(attackMs, sampleRate);
    releaseCoefficient = coefficientFor(releaseMs, sampleRate);
}
