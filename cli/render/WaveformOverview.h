#pragma once

#include <JuceHeader.h>

#include <vector>

namespace corvath::cli
{
/** What one pixel column of the plot shows of a signal: its extremes over all channels. */
struct ColumnExtremes
{
    float minimum = 0.0f;
    float maximum = 0.0f;
    float peak = 0.0f; // the largest magnitude
};

/** A signal reduced to one min/max pair per pixel column, gathered while the file streams. */
class WaveformOverview
{
public:
    WaveformOverview(int numColumns, juce::int64 totalFrames);

    /** Adds the next frames of the signal. */
    void add(const juce::AudioBuffer<float>& frames, int numChannels, int numFrames) noexcept;

    int numColumns() const noexcept { return static_cast<int>(columns.size()); }
    const ColumnExtremes& column(int index) const { return columns[static_cast<size_t>(index)]; }

private:
    std::vector<ColumnExtremes> columns;
    juce::int64 length;
    juce::int64 position = 0;
};
} // namespace corvath::cli
