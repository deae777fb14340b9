/*
 * Reduces a streamed signal to one set of extremes per column, placing each frame by its position
 * within the stated length and keeping, over all channels, the lowest, highest and largest
 * magnitude seen there.
 */
#include "render/WaveformOverview.h"

#include <cmath>

namespace corvath::cli
{
WaveformOverview::WaveformOverview(int numColumns, juce::int64 totalFrames)
    : columns(static_cast<size_t>(std::max(numColumns, 1))), length(std::max<juce::int64>(totalFrames, 1))
{
}

void WaveformOverview::add(const juce::AudioBuffer<float>& frames, int numChannels, int numFrames) noexcept
{
    const auto lastColumn = static_cast<juce::int64>(columns.size()) - 1;
    for (int i = 0; i < numFrames; ++i, ++position)
    {
        // With 1600 columns and 3200 frames, frame 5 gives 5*1600/3200 = 2, column 2. The length
        // is at least 1, so there is no division by zero, and frames past it stay in the last
        // column.
        const auto index = std::min(position * static_cast<juce::int64>(columns.size()) / length, lastColumn);
        auto& column = columns[static_cast<size_t>(index)];
        for (int channel = 0; channel < numChannels; ++channel)
        {
            const float sample = frames.getSample(channel, i);
            if (!std::isfinite(sample))
                continue;
            column.minimum = std::min(column.minimum, sample);
            column.maximum = std::max(column.maximum, sample);
            column.peak = std::max(column.peak, std::abs(sample));
        }
    }
}
} // namespace corvath::cli
