#include "render/SignalStatistics.h"

#include <cmath>
#include <limits>

namespace corvath::cli
{
void SignalStatistics::add(const juce::AudioBuffer<float>& frames, int numChannels, int numFrames) noexcept
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const float* samples = frames.getReadPointer(channel);
        for (int i = 0; i < numFrames; ++i)
        {
            const float magnitude = std::abs(samples[i]);
            peakMagnitude = std::max(peakMagnitude, magnitude);
            sumOfSquares += static_cast<double>(magnitude) * static_cast<double>(magnitude);
        }
    }
    numSamples += static_cast<juce::int64>(numChannels) * numFrames;
}

double SignalStatistics::peakDecibels() const noexcept
{
    if (peakMagnitude <= 0.0f)
        return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(static_cast<double>(peakMagnitude));
}

std::optional<double> SignalStatistics::crestFactorDecibels() const noexcept
{
    if (numSamples == 0 || sumOfSquares <= 0.0 || !std::isfinite(sumOfSquares))
        return std::nullopt;
    const double rms = std::sqrt(sumOfSquares / static_cast<double>(numSamples));
    return 20.0 * std::log10(static_cast<double>(peakMagnitude) / rms);
}
} // namespace corvath::cli
