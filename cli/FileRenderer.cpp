/*
 * Renders one input file through the offline shaper into an output file and, when asked, a plot
 * image. renderFile first runs the checks that can fail early: existing outputs, channel count and
 * output extension. Only then does it open the output and shaper and stream the input chunk by
 * chunk. The same pass gathers statistics for the summary, and for the plot when one is wanted,
 * both before and after shaping. The plot is drawn to a pending file, and the results are
 * committed only at the end.
 */
#include "FileRenderer.h"

#include "CliError.h"
#include "InputAudioFile.h"
#include "Interruption.h"
#include "OfflineShaper.h"
#include "OutputAudioFile.h"
#include "PendingFile.h"
#include "PlotDrawer.h"
#include "WaveformOverview.h"

#include <optional>

namespace corvath::cli
{
namespace
{
constexpr int targetChunkFrames = 1 << 16;

void checkChannelCount(const InputAudioFile& input, bool multiMono)
{
    if (input.numChannels() > maxChannelsPerProcessor && !multiMono)
        throw processingFailure(quoted(input.file()) + " has " + juce::String(input.numChannels()) +
                                " channels; the plug-in takes mono or stereo"
                                " (--multi-mono shapes each channel on its own)");
}

juce::AudioFormat& outputFormatFor(const juce::File& output, AudioFileFormats& formats)
{
    // The output format is chosen only from the file's extension, and an unknown extension fails
    // before any output is created.
    auto* format = formats.forExtensionOf(output);
    if (format == nullptr)
        throw processingFailure("cannot write " + quoted(output) +
                                ": the name must end in .wav, .aiff, .aif or .flac");
    return *format;
}

/** Everything a render gathers for the plot, only when a plot was asked for. */
struct PlotData
{
    explicit PlotData(juce::int64 totalFrames)
        : before(plotColumns(), totalFrames), after(plotColumns(), totalFrames)
    {
    }

    WaveformOverview before;
    WaveformOverview after;
};

void writePlot(const PlotData& data, const RenderSummary& summary, const juce::String& settings,
               const PendingFile& pending)
{
    const auto arrow = juce::String(juce::CharPointer_UTF8("\xe2\x86\x92"));
    const PlotContent content{summary.job.input.getFileName() + "  " + arrow + "  " +
                                  summary.job.output.getFileName(),
                              settings,
                              levelChange(summary.before, summary.after, arrow),
                              data.before,
                              data.after,
                              summary.durationSeconds};
    writePng(drawPlot(content), pending.temporaryFile());
}
RenderSummary describeRender(const RenderJob& job, const RenderOptions& options, InputAudioFile& input,
                             juce::AudioFormat& outputFormat)
{
    RenderSummary summary;
    summary.job = job;
    summary.sampleRate = input.sampleRate();
    summary.numChannels = input.numChannels();
    // For example, 441000 frames at 44100 Hz gives 10 s.
    summary.durationSeconds = static_cast<double>(input.lengthInFrames()) / input.sampleRate();
    // An explicit sample format wins; otherwise it comes from the input's reader and the output
    // format.
    summary.sampleFormat = options.sampleFormat.value_or(defaultSampleFormat(input.reader(), outputFormat));
    return summary;
}

/** Reads, shapes and writes chunk by chunk, gathering the statistics and the plot's columns. */
void stream(InputAudioFile& input, OfflineShaper& shaper, OutputAudioFile& output, int chunkFrames,
            RenderSummary& summary, PlotData* plotData, const ProgressCallback& progress)
{
    const int numChannels = input.numChannels();
    juce::AudioBuffer<float> chunk(numChannels, chunkFrames);
    for (juce::int64 done = 0; done < input.lengthInFrames();)
    {
        // Checked once per chunk, so an interruption stops the render within one chunk.
        throwIfInterrupted();
        // The last chunk is shorter: 100000 frames in chunks of 65536 are read as 65536, then
        // 34464.
        const int frames =
            static_cast<int>(std::min<juce::int64>(chunkFrames, input.lengthInFrames() - done));
        input.readNext(chunk, frames);
        summary.before.add(chunk, numChannels, frames);
        if (plotData != nullptr)
            plotData->before.add(chunk, numChannels, frames);

        // Shaping works in place, so the before statistics have to be taken first.
        shaper.process(chunk, frames);

        summary.after.add(chunk, numChannels, frames);
        if (plotData != nullptr)
            plotData->after.add(chunk, numChannels, frames);
        output.write(chunk, frames);

        done += frames;
        if (progress)
            progress(frames);
    }
    summary.clippedSamples = output.clippedSamples();
}
} // namespace

int framesPerChunk(int blockSize)
{
    // The chunk is a whole number of blocks close to targetChunkFrames: a block of 512 gives
    // 65536, 1000 gives 65000, and 100000 gives a single block.
    return blockSize * std::max(1, targetChunkFrames / blockSize);
}

RenderSummary renderFile(const RenderJob& job, const RenderOptions& options, AudioFileFormats& formats,
                         const ProgressCallback& progress)
{
    // Both refusals come before the input is opened, so an existing file stops the job before any
    // work is done.
    refuseToReplace(job.output, options.replaceExisting);
    if (job.plot)
        refuseToReplace(*job.plot, options.replaceExisting);

    InputAudioFile input(job.input, formats);
    checkChannelCount(input, options.multiMono);
    auto& outputFormat = outputFormatFor(job.output, formats);
    auto summary = describeRender(job, options, input, outputFormat);

    OutputAudioFile output(job.output, outputFormat, input.sampleRate(), input.numChannels(),
                           input.reader().getChannelLayout(), summary.sampleFormat);
    OfflineShaper shaper(options.settings, input.numChannels(), options.multiMono, input.sampleRate(),
                         options.blockSize);
    // Plot columns are built only when a plot is wanted; otherwise stream receives null.
    std::optional<PlotData> plotData;
    if (job.plot)
        plotData.emplace(input.lengthInFrames());

    stream(input, shaper, output, framesPerChunk(options.blockSize), summary, plotData ? &*plotData : nullptr,
           progress);

    std::optional<PendingFile> pendingPlot;
    if (job.plot)
    {
        pendingPlot.emplace(*job.plot);
        // The plot is drawn from the finished statistics into the pending file's temporary file.
        writePlot(*plotData, summary, shaper.describeSettings(), *pendingPlot);
    }

    // Only now, with everything complete, do the results take their names.
    throwIfInterrupted();
    output.commit(options.replaceExisting);
    if (pendingPlot)
        pendingPlot->commit(options.replaceExisting);
    return summary;
}
} // namespace corvath::cli
