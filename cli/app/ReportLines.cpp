/*
 * Turns a render's outcome into report lines: a one-line human summary and a JSON object for each
 * file rendered, skipped or failed. Rendered files take their values from the RenderSummary.
 * Unrendered ones go through jsonUnrenderedLine, which writes the same keys with null for whatever
 * is unknown, so every JSON line a script reads carries one set of members. The small helpers
 * build the summary's text fragments.
 */
#include "app/ReportLines.h"

#include "app/JsonLine.h"
#include "common/FileNames.h"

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
            // Any other count, zero included, is written as a number: 6 gives "6 channels".
            return juce::String(numChannels) + " channels";
    }
}

juce::String samples(juce::int64 count)
{
    // Singular only for exactly one: 1 gives "1 sample", 0 gives "0 samples".
    return juce::String(count) + (count == 1 ? " sample" : " samples");
}

juce::String clippingText(const RenderSummary& summary)
{
    // An encoding that does not clip at full scale gets no fragment, so its clipped count is not
    // shown at all.
    if (!summary.encoding.clipsAtFullScale())
        return {};
    return "; " + samples(summary.clippedSamples) + " clipped";
}

juce::String normalizeText(const RenderSummary& summary)
{
    // Each part is empty when it does not apply, so a summary without a gain and without
    // non-finite samples adds nothing here.
    auto text = summary.normalizeGainDecibels
                    ? "; normalized by " + juce::String(*summary.normalizeGainDecibels, 2) + " dB"
                    : juce::String();
    // A missing count is taken as zero.
    if (summary.nonFiniteSamples.value_or(0) > 0)
        text << "; " << samples(*summary.nonFiniteSamples) << " not finite, left out of the peak";
    return text;
}

juce::String inputDescription(const RenderSummary& summary)
{
    // The format is not repeated when the codec text already begins with it: format "FLAC" with
    // codec "FLAC" gives "FLAC", while format "WAV" with codec "PCM 16-bit" gives "WAV PCM
    // 16-bit".
    return summary.inputCodec.startsWith(summary.inputFormat)
               ? summary.inputCodec
               : summary.inputFormat + " " + summary.inputCodec;
}

// Settings in JSON: finer than any parameter's step, so each reads back as the value used.
constexpr int settingDecimals = 4;
// Levels in JSON: to a hundredth of a decibel, finer than any meter shows.
constexpr int levelDecimals = 2;

// Keys come from parameterDefinitions() at the same index as each value, so the settings array and
// the definitions must share their order.
JsonLine settingsObject(const std::array<float, numParameters>& settings)
{
    JsonLine object;
    for (size_t index = 0; index < settings.size(); ++index)
        object.number(parameterDefinitions()[index].id, settings[index], settingDecimals);
    return object;
}

juce::StringArray shownTexts(const juce::StringArray& texts)
{
    juce::StringArray shown;
    for (const auto& text : texts)
        shown.add(shownText(text));
    return shown;
}

// The input as typed, so that a script finds each result by the argument it passed; messages
// name it as displayPath shows it.
JsonLine jsonStart(const RenderJob& job)
{
    JsonLine line;
    line.text("input", shownText(job.inputArgument)).text("output", shownOutput(job));
    return line;
}
} // namespace

juce::String summaryLine(const RenderSummary& summary)
{
    return terminalText(shownInput(summary.job)) + " -> " + terminalText(shownOutput(summary.job)) + ": " +
           juce::String(summary.durationSeconds, 2) + " s, " + channelText(summary.numChannels) + ", " +
           juce::String(juce::roundToInt(summary.sampleRate)) + " Hz, " + inputDescription(summary) + " -> " +
           summary.encoding.describe() + "; " + levelChange(summary.before, summary.after) +
           clippingText(summary) + normalizeText(summary);
}

juce::String jsonLine(const RenderSummary& summary)
{
    const auto& encoding = summary.encoding;
    // A Vorbis quality marks lossy output: then bits and float are written as null and quality
    // carries the number; for PCM it is the other way round, quality being null.
    const auto pcm = !encoding.vorbisQuality.has_value();
    auto line = jsonStart(summary.job);
    line.text("status", "ok")
        .null("error")
        .text("format", summary.inputFormat)
        .text("codec", summary.inputCodec)
        .integer("sampleRate", juce::roundToInt(summary.sampleRate))
        .integer("channels", summary.numChannels)
        .integer("frames", summary.frames)
        .object("settings", settingsObject(summary.settings))
        .text("outputFormat", summary.outputFormat)
        .integer("bits",
                 pcm ? std::optional<juce::int64>(bitsPerSample(encoding.sampleFormat)) : std::nullopt)
        .boolean("float", pcm ? std::optional<bool>(isFloat(encoding.sampleFormat)) : std::nullopt)
        .integer("quality", encoding.vorbisQuality)
        .number("peakBefore", summary.before.peakDecibels(), levelDecimals)
        .number("peakAfter", summary.after.peakDecibels(), levelDecimals)
        .number("crestBefore", summary.before.crestFactorDecibels(), levelDecimals)
        .number("crestAfter", summary.after.crestFactorDecibels(), levelDecimals)
        .integer("clipped", summary.clippedSamples)
        .number("normalizeGain", summary.normalizeGainDecibels, levelDecimals)
        .integer("nonFinite", summary.nonFiniteSamples)
        .texts("warnings", shownTexts(summary.warnings));
    return line.toString();
}

namespace
{
// A file that was not rendered: what is known of it, its status and why.
juce::String jsonUnrenderedLine(const RenderJob* job, const std::optional<StartingValues>& settings,
                                const juce::String& status, const std::optional<juce::String>& error)
{
    JsonLine line;
    if (job != nullptr)
        line = jsonStart(*job);
    else
        line.null("input").null("output");
    line.text("status", status);
    if (error)
        line.text("error", shownText(*error));
    else
        line.null("error");
    // Nothing of the file was read, so its format and output details are unknown; listing each key
    // as null keeps the members the same as a rendered file's.
    for (const auto* unknown :
         {"format", "codec", "sampleRate", "channels", "frames", "outputFormat", "bits", "float", "quality"})
        line.null(unknown);
    if (settings)
        line.object("settings", settingsObject(*settings));
    else
        line.null("settings");
    for (const auto* unknown :
         {"peakBefore", "peakAfter", "crestBefore", "crestAfter", "clipped", "normalizeGain", "nonFinite"})
        line.null(unknown);
    // Warnings stay an empty list, not null, as for a rendered file without warnings.
    line.texts("warnings", {});
    return line.toString();
}
} // namespace

juce::String jsonFailureLine(const RenderJob* job, const std::optional<StartingValues>& settings,
                             const juce::String& error)
{
    // Only status and error differ between the two unrendered kinds: "failed" carries its message,
    // "skipped" a null error.
    return jsonUnrenderedLine(job, settings, "failed", error);
}

juce::String skippedLine(const RenderJob& job)
{
    return terminalText(shownInput(job)) + " -> " + terminalText(shownOutput(job)) +
           ": skipped, an output exists (--no-clobber)";
}

juce::String jsonSkippedLine(const RenderJob& job, const StartingValues& settings)
{
    return jsonUnrenderedLine(&job, settings, "skipped", std::nullopt);
}
} // namespace corvath::cli
