#include "app/ReportLines.h"

#include "common/FileNames.h"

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

// The framework's JSON writes a double with all its digits (-9.615600000000001 for -9.6156).
// A figure goes in as a string that starts with this mark, holding the decimal it is rounded
// to, and is written as that number when the line is made.
const juce::juce_wchar figureMark = 0xE000; // private use: in no text of ours
const juce::String escapedFigureMark = "\"\\ue000";

// Figures in JSON: rounded to what a measurement means, and null where there is none.
juce::var figure(std::optional<double> value, int decimals = 4)
{
    if (!value || !std::isfinite(*value))
        return {};
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(*value * scale) / scale;
    auto text = juce::String(rounded == 0.0 ? 0.0 : rounded, decimals); // never "-0.00"
    if (text.containsChar('.'))
        text = text.trimCharactersAtEnd("0");
    if (text.endsWithChar('.'))
        text << "0"; // a figure stays a decimal: 60.0
    return juce::String::charToString(figureMark) + text;
}

// "\ue000-9.62" with its quotes becomes -9.62.
juce::String writeFigures(const juce::String& json)
{
    juce::String written;
    int from = 0;
    for (int mark = json.indexOf(escapedFigureMark); mark >= 0; mark = json.indexOf(from, escapedFigureMark))
    {
        const int start = mark + escapedFigureMark.length();
        const int end = json.indexOfChar(start, '"');
        written << json.substring(from, mark) << json.substring(start, end);
        from = end + 1;
    }
    return written + json.substring(from);
}

// Levels in JSON: to a hundredth of a decibel, finer than any meter shows.
juce::var decibelFigure(std::optional<double> value)
{
    return figure(value, 2);
}

juce::var warningList(const juce::StringArray& warnings)
{
    juce::Array<juce::var> list;
    for (const auto& warning : warnings)
        list.add(shownText(warning));
    return list;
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
    return writeFigures(juce::JSON::toString(juce::var(object), true));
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
    object->setProperty("sampleRate", juce::roundToInt(summary.sampleRate));
    object->setProperty("channels", summary.numChannels);
    object->setProperty("frames", summary.frames);
    object->setProperty("settings", settingsObject(summary.settings));
    object->setProperty("outputFormat", summary.outputFormat);
    const auto& encoding = summary.encoding;
    object->setProperty("bits", encoding.vorbisQuality ? juce::var()
                                                       : juce::var(bitsPerSample(encoding.sampleFormat)));
    object->setProperty("float",
                        encoding.vorbisQuality ? juce::var() : juce::var(isFloat(encoding.sampleFormat)));
    object->setProperty("quality", encoding.vorbisQuality ? juce::var(*encoding.vorbisQuality) : juce::var());
    object->setProperty("peakBefore", decibelFigure(summary.before.peakDecibels()));
    object->setProperty("peakAfter", decibelFigure(summary.after.peakDecibels()));
    object->setProperty("crestBefore", decibelFigure(summary.before.crestFactorDecibels()));
    object->setProperty("crestAfter", decibelFigure(summary.after.crestFactorDecibels()));
    object->setProperty("clipped", summary.clippedSamples);
    object->setProperty("normalizeGain", decibelFigure(summary.normalizeGainDecibels));
    object->setProperty("nonFinite",
                        summary.nonFiniteSamples ? juce::var(*summary.nonFiniteSamples) : juce::var());
    object->setProperty("warnings", warningList(summary.warnings));
    return toJsonLine(object);
}

juce::String jsonFailureLine(const RenderJob& job, const std::array<float, numParameters>& settings,
                             const juce::String& error)
{
    auto* object = jsonStart(job);
    object->setProperty("status", "failed");
    object->setProperty("error", shownText(error));
    for (const auto* unknown :
         {"format", "codec", "sampleRate", "channels", "frames", "outputFormat", "bits", "float", "quality"})
        object->setProperty(unknown, juce::var());
    object->setProperty("settings", settingsObject(settings));
    for (const auto* unknown :
         {"peakBefore", "peakAfter", "crestBefore", "crestAfter", "clipped", "normalizeGain", "nonFinite"})
        object->setProperty(unknown, juce::var());
    object->setProperty("warnings", juce::Array<juce::var>());
    return toJsonLine(object);
}
} // namespace corvath::cli
