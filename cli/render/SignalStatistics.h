#pragma once

#include <JuceHeader.h>

#include <optional>

namespace corvath::cli
{
/** Peak and crest factor of a whole file, gathered block by block over all channels, and the
    samples that are not numbers (NaN, infinity), which are counted and kept out of both. */
class SignalStatistics
{
public:
    /** Each call measures its frames in sub-blocks of this many, from its first frame on: short
        enough that a float sum of squares keeps its precision. */
    static constexpr int subBlockFrames = 1024;

    void add(const juce::AudioBuffer<float>& frames, int numChannels, int numFrames) noexcept;

    /** Peak in dB relative to full scale; minus infinity for silence. */
    double peakDecibels() const noexcept;
    /** Peak over RMS in dB: how far the transients stand out. Nothing for silence. */
    std::optional<double> crestFactorDecibels() const noexcept;
    /** The largest finite magnitude. */
    float peak() const noexcept { return peakMagnitude; }
    /** The samples without a value, left out of the peak and the crest factor. */
    juce::int64 nonFiniteSamples() const noexcept { return numNonFinite; }

private:
    float peakMagnitude = 0.0f;
    double sumOfSquares = 0.0;
    juce::int64 numSamples = 0;
    juce::int64 numNonFinite = 0;
};
} // namespace corvath::cli
