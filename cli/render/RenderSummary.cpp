/*
 * Formats one summary line of peak and crest factor before and after a render, each with one
 * decimal, using text in place of values that have no number.
 */
#include "render/RenderSummary.h"

#include <cmath>

namespace corvath::cli
{
namespace
{
juce::String decibels(double value)
{
    // Only minus infinity, which peakDecibels() gives for silence, prints as "-inf"; any other
    // value keeps one decimal, so -1.23 shows as "-1.2".
    if (std::isinf(value) && value < 0.0)
        return "-inf";
    return juce::String(value, 1);
}

juce::String crest(const SignalStatistics& statistics)
{
    const auto factor = statistics.crestFactorDecibels();
    return factor ? juce::String(*factor, 1) : juce::String("-");
}
} // namespace

juce::String levelChange(const SignalStatistics& before, const SignalStatistics& after,
                         const juce::String& arrow)
{
    return "peak " + decibels(before.peakDecibels()) + " " + arrow + " " + decibels(after.peakDecibels()) +
           " dBFS, crest " + crest(before) + " " + arrow + " " + crest(after) + " dB";
}

} // namespace corvath::cli
