#include "render/SignalStatistics.h"

#include "common/FloatLanes.h"

#include <cmath>
#include <limits>

namespace corvath::cli
{
namespace
{
constexpr float largestFinite = std::numeric_limits<float>::max();

/** One channel's block. */
struct BlockStatistics
{
    float peak = 0.0f;
    float sumOfSquares = 0.0f;
    int nonFinite = 0;
};

constexpr int lanes = 8;

/** The common case in one pass over independent lanes, without branches: sample i goes to lane
    i % 8, two vectors of four (a single running sum could not be reordered). A sample without a
    value makes the sum NaN or infinite, and so does a square beyond float's range: either way
    the block is measured again, sample by sample. */
BlockStatistics measureFiniteBlock(const float* samples, int numFrames) noexcept
{
    static_assert(lanes == 2 * numLanes);
    FloatLanes lowPeaks{}, highPeaks{}, lowSums{}, highSums{};
    int i = 0;
    for (; i + lanes <= numFrames; i += lanes)
    {
        const FloatLanes low = magnitudesOf(loadLanes(samples + i));
        const FloatLanes high = magnitudesOf(loadLanes(samples + i + numLanes));
        lowPeaks = lowPeaks > low ? lowPeaks : low;
        highPeaks = highPeaks > high ? highPeaks : high;
        lowSums += low * low;
        highSums += high * high;
    }
    float peaks[lanes], sums[lanes];
    storeLanes(peaks, lowPeaks);
    storeLanes(peaks + numLanes, highPeaks);
    storeLanes(sums, lowSums);
    storeLanes(sums + numLanes, highSums);
    for (int lane = 0; i < numFrames; ++i, ++lane)
    {
        const float magnitude = std::abs(samples[i]);
        peaks[lane] = std::max(peaks[lane], magnitude);
        sums[lane] += magnitude * magnitude;
    }
    BlockStatistics block;
    for (int lane = 0; lane < lanes; ++lane)
    {
        block.peak = std::max(block.peak, peaks[lane]);
        block.sumOfSquares += sums[lane];
    }
    return block;
}

BlockStatistics measureBlockWithNonFinite(const float* samples, int numFrames) noexcept
{
    BlockStatistics block;
    for (int i = 0; i < numFrames; ++i)
    {
        const float magnitude = std::abs(samples[i]);
        if (!(magnitude <= largestFinite))
        {
            ++block.nonFinite;
            continue;
        }
        block.peak = std::max(block.peak, magnitude);
        block.sumOfSquares += magnitude * magnitude;
    }
    return block;
}

BlockStatistics measureBlock(const float* samples, int numFrames) noexcept
{
    const auto block = measureFiniteBlock(samples, numFrames);
    return std::isfinite(block.sumOfSquares) ? block : measureBlockWithNonFinite(samples, numFrames);
}
} // namespace

void SignalStatistics::add(const juce::AudioBuffer<float>& frames, int numChannels, int numFrames) noexcept
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const float* samples = frames.getReadPointer(channel);
        for (int start = 0; start < numFrames; start += subBlockFrames)
        {
            const auto block = measureBlock(samples + start, std::min(subBlockFrames, numFrames - start));
            peakMagnitude = std::max(peakMagnitude, block.peak);
            sumOfSquares += static_cast<double>(block.sumOfSquares);
            numNonFinite += block.nonFinite;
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
    const auto counted = numSamples - numNonFinite;
    if (counted <= 0 || sumOfSquares <= 0.0 || !std::isfinite(sumOfSquares))
        return std::nullopt;
    const double rms = std::sqrt(sumOfSquares / static_cast<double>(counted));
    return 20.0 * std::log10(static_cast<double>(peakMagnitude) / rms);
}
} // namespace corvath::cli
