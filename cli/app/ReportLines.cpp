#include "app/ReportLines.h"

#include <cmath>
#include <optional>

namespace corvath::cli
{
namespace
{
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

juce::String samples(juce::int64 count)
{
    return juce::String(count) + (count == 1 ? " sample" : " samples");
}

juce::String clippingText(const RenderSummary& summary)
{
    if (!summary.encoding.clipsAtFullScale())
        return {};
    return "; " + samples(summary.clippedSamples) + " clipped";
}

juce::String normalizeText(const RenderSummary& summary)
{
    auto text = summary.normalizeGainDecibels
                    ? "; normalized by " + juce::String(*summary.normalizeGainDecibels, 2) + " dB"
                    : juce::String();
    if (summary.nonFiniteSamples.value_or(0) > 0)
        text << "; " << samples(*summary.nonFiniteSamples) << " not finite, left out of the peak";
    return text;
}

juce::String inputDescription(const RenderSummary& summary)
{
    return summary.inputCodec.startsWith(summary.inputFormat)
               ? summary.inputCodec
               : summary.inputFormat + " " + summary.inputCodec;
}

// Figures in JSON: rounded to what a measurement means, and null where there is none.
juce::var figure(std::optional<double> value, int decimals = 4)
{
    if (!value || !std::isfinite(*value))
        return {};
    const double scale = std::pow(10.0, decimals);
    return std::round(*value * scale) / scale;
}

juce::var settingsObject(const std::array<float, numParameters>& settings)
{
    auto* object = new juce::DynamicObject();
    for (size_t index = 0; index < settings.size(); ++index)
        object->setProperty(parameterDefinitions()[index].id, figure(settings[index]));
    return object;
}

juce::String toJsonLine(juce::DynamicObject* object)
{
    return juce::JSON::toString(juce::var(object), true);
}

juce::DynamicObject* jsonStart(const RenderJob& job)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("input", shownInput(job));
    object->setProperty("output", shownOutput(job));
    return object;
}
} // namespace

juce::String summaryLine(const RenderSummary& summary)
{
    return shownInput(summary.job) + " -> " + shownOutput(summary.job) + ": " +
           juce::String(summary.durationSeconds, 2) + " s, " + channelText(summary.numChannels) + ", " +
           juce::String(juce::roundToInt(summary.sampleRate)) + " Hz, " + inputDescription(summary) + " -> " +
           summary.encoding.describe() + "; " + levelChange(summary.before, summary.after) +
           clippingText(summary) + normalizeText(summary);
}

juce::String jsonLine(const RenderSummary& summary)
{
    auto* object = jsonStart(summary.job);
    object->setProperty("status", "ok");
    object->setProperty("error", juce::var());
    object->setProperty("format", summary.inputFormat);
    object->setProperty("codec", summary.inputCodec);
    object->setProperty("sampleRate", summary.sampleRate);
    object->setProperty("channels", summary.numChannels);
    object->setProperty("frames", summary.frames);
    object->setProperty("settings", settingsObject(summary.settings));
    object->setProperty("peakBefore", figure(summary.before.peakDecibels()));
    object->setProperty("peakAfter", figure(summary.after.peakDecibels()));
    object->setProperty("crestBefore", figure(summary.before.crestFactorDecibels()));
    object->setProperty("crestAfter", figure(summary.after.crestFactorDecibels()));
    object->setProperty("clipped", summary.clippedSamples);
    object->setProperty("normalizeGain", figure(summary.normalizeGainDecibels));
    object->setProperty("nonFinite",
                        summary.nonFiniteSamples ? juce::var(*summary.nonFiniteSamples) : juce::var());
    return toJsonLine(object);
}

juce::String jsonFailureLine(const RenderJob& job, const std::array<float, numParameters>& settings,
                             const juce::String& error)
{
    auto* object = jsonStart(job);
    object->setProperty("status", "failed");
    object->setProperty("error", error);
    for (const auto* unknown : {"format", "codec", "sampleRate", "channels", "frames"})
        object->setProperty(unknown, juce::var());
    object->setProperty("settings", settingsObject(settings));
    for (const auto* unknown :
         {"peakBefore", "peakAfter", "crestBefore", "crestAfter", "clipped", "normalizeGain", "nonFinite"})
        object->setProperty(unknown, juce::var());
    return toJsonLine(object);
}
} // namespace corvath::cli
