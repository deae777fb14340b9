/*
 * Formats the line printed after each render: the input and output paths, duration, channel
 * layout, rate and sample format, then peak and crest before and after, and for integer output the
 * count of clipped samples.
 */
#include "RenderSummary.h"

#include "DisplayPath.h"

#include <cmath>

namespace corvath::cli
{
namespace
{
juce::String decibels(double value)
{
    // A silent signal's peak is minus infinity decibels, printed as "-inf"; finite values get one
    // decimal, so -12.04 shows as -12.0.
    if (std::isinf(value) && value < 0.0)
        return "-inf";
    return juce::String(value, 1);
}

juce::String crest(const SignalStatistics& statistics)
{
    const auto factor = statistics.crestFactorDecibels();
    // An empty crest factor prints as a dash.
    return factor ? juce::String(*factor, 1) : juce::String("-");
}

juce::String channelText(int numChannels)
{
    switch (numChannels)
    {
        case 1:
            return "mono";
        case 2:
            return "stereo";
        default:
            return juce::String(numChannels) + " channels";
    }
}

juce::String clippingText(const RenderSummary& summary)
{
    // Float output keeps every value, so the clipping part is left out entirely, even at zero.
    if (isFloat(summary.sampleFormat))
        return {};
    const auto count = summary.clippedSamples;
    // A count of 1 gives "; 1 sample clipped", and 0 gives "; 0 samples clipped".
    return "; " + juce::String(count) + (count == 1 ? " sample" : " samples") + " clipped";
}
} // namespace

juce::String levelChange(const SignalStatistics& before, const SignalStatistics& after,
                         const juce::String& arrow)
{
    return "peak " + decibels(before.peakDecibels()) + " " + arrow + " " + decibels(after.peakDecibels()) +
           " dBFS, crest " + crest(before) + " " + arrow + " " + crest(after) + " dB";
}

juce::String summaryLine(const RenderSummary& summary)
{
    // The rate is rounded to whole hertz, 44100.0 giving "44100 Hz", and the duration keeps two
    // decimals.
    return displayPath(summary.job.input) + " -> " + displayPath(summary.job.output) + ": " +
           juce::String(summary.durationSeconds, 2) + " s, " + channelText(summary.numChannels) + ", " +
           juce::String(juce::roundToInt(summary.sampleRate)) + " Hz, " + describe(summary.sampleFormat) +
           "; " + levelChange(summary.before, summary.after) + clippingText(summary);
}
} // namespace corvath::cli
