#include "render/SignalStatistics.h"

#include "common/FloatLanes.h"

#include <array>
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

/** The common case of one block, without branches: sample i goes to running lane i % 8, two
    vectors of four (a single running sum could not be reordered). */
class FiniteBlockLanes
{
public:
    static_assert(lanes == 2 * numLanes);

    void add(const float* eightSamples) noexcept
    {
        const FloatLanes low = magnitudesOf(loadLanes(eightSamples));
        const FloatLanes high = magnitudesOf(loadLanes(eightSamples + numLanes));
        lowPeaks = lowPeaks > low ? lowPeaks : low;
        highPeaks = highPeaks > high ? highPeaks : high;
        lowSums += low * low;
        highSums += high * high;
    }

    /** Adds the last samples, fewer than eight, one to each lane, and joins the lanes. */
    BlockStatistics finish(const float* samples, int numSamples) const noexcept
    {
        float peaks[lanes], sums[lanes];
        storeLanes(peaks, lowPeaks);
        storeLanes(peaks + numLanes, highPeaks);
        storeLanes(sums, lowSums);
        storeLanes(sums + numLanes, highSums);
        for (int lane = 0; lane < numSamples; ++lane)
        {
            const float magnitude = std::abs(samples[lane]);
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

private:
    FloatLanes lowPeaks{}, highPeaks{}, lowSums{}, highSums{};
};

BlockStatistics measureFiniteBlock(const float* samples, int numFrames) noexcept
{
    FiniteBlockLanes block;
    int i = 0;
    for (; i + lanes <= numFrames; i += lanes)
        block.add(samples + i);
    return block.finish(samples + i, numFrames - i);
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

// A sample without a value makes a block's sum NaN or infinite, and so does a square beyond
// float's range: either way the block is measured again, sample by sample.
BlockStatistics checked(const BlockStatistics& block, const float* samples, int numFrames) noexcept
{
    return std::isfinite(block.sumOfSquares) ? block : measureBlockWithNonFinite(samples, numFrames);
}

/** Two whole sub-blocks side by side: their running sums are independent chains, which the
    processor runs at once, while each block adds its own samples in its own order. */
std::array<BlockStatistics, 2> measureSubBlockPair(const float* samples) noexcept
{
    constexpr int length = SignalStatistics::subBlockFrames;
    static_assert(length % lanes == 0);
    FiniteBlockLanes first, second;
    for (int i = 0; i < length; i += lanes)
    {
        first.add(samples + i);
        second.add(samples + length + i);
    }
    return {checked(first.finish(samples, 0), samples, length),
            checked(second.finish(samples, 0), samples + length, length)};
}
} // namespace

void SignalStatistics::add(const juce::AudioBuffer<float>& frames, int numChannels, int numFrames) noexcept
{
    const auto addBlock = [this](const BlockStatistics& block)
    {
        peakMagnitude = std::max(peakMagnitude, block.peak);
        sumOfSquares += static_cast<double>(block.sumOfSquares);
        numNonFinite += block.nonFinite;
    };
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const float* samples = frames.getReadPointer(channel);
        int start = 0;
        for (; start + 2 * subBlockFrames <= numFrames; start += 2 * subBlockFrames)
            for (const auto& block : measureSubBlockPair(samples + start))
                addBlock(block);
        for (; start < numFrames; start += subBlockFrames)
        {
            const int length = std::min(subBlockFrames, numFrames - start);
            addBlock(checked(measureFiniteBlock(samples + start, length), samples + start, length));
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
