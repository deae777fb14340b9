#include "render/FileRenderer.h"

#include "audio/InputAudioFile.h"
#include "audio/OutputAudioFile.h"
#include "common/CliError.h"
#include "common/FileNames.h"
#include "posix/Interruption.h"
#include "posix/PendingFile.h"
#include "render/OfflineShaper.h"
#include "render/PlotDrawer.h"
#include "render/SignalStatistics.h"
#include "render/WaveformOverview.h"

#include <cmath>
#include <memory>
#include <numeric>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvath::cli
{
namespace
{
constexpr int targetChunkFrames = 1 << 16;
// A chunk this short stays in the processor's cache from the read through the shaping to the
// write and the statistics after it, each of which passes over it once.
constexpr int cachedChunkFrames = 1 << 13;
constexpr int streamedBlocksPerChunk = 16;

int checkedChannelCount(const InputAudioFile& input, bool multiMono, const juce::String& name)
{
    if (input.numChannels() > maxChannelsPerProcessor && !multiMono)
        throw processingFailure(name + " has " + juce::String(input.numChannels()) +
                                " channels; the plug-in takes mono or stereo"
                                " (--multi-mono shapes each channel on its own)");
    return input.numChannels();
}

const AudioFileFormat& outputFormatFor(const RenderJob& job, AudioFileFormats& formats)
{
    const auto* format = formats.writableFor(job.output, job.outputIsStandardOutput);
    if (format == nullptr)
        throw processingFailure("cannot write " + quoted(job.output) + ": the name must end in " +
                                formats.writableExtensionsForMessages());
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
    const auto name = [](const juce::String& path) { return path.fromLastOccurrenceOf("/", false, false); };
    const PlotContent content{name(shownInput(summary.job)) + "  " + arrow + "  " +
                                  name(shownOutput(summary.job)),
                              settings,
                              levelChange(summary.before, summary.after, arrow),
                              data.before,
                              data.after,
                              summary.durationSeconds};
    writePng(drawPlot(content), pending.temporaryFile());
}

OutputEncoding encodingFor(const RenderOptions& options, const InputAudioFile& input,
                           const AudioFileFormat& outputFormat)
{
    OutputEncoding encoding;
    if (outputFormat.isLossy())
    {
        encoding.vorbisQuality = options.vorbisQuality.value_or(defaultVorbisQuality);
        encoding.lossyCodecName = outputFormat.fullName;
    }
    else
        encoding.sampleFormat = options.sampleFormat.value_or(
            defaultSampleFormat(input.isFloat(), input.bitsPerSample(), outputFormat));
    return encoding;
}

RenderSummary describeRender(const RenderJob& job, InputAudioFile& input, const OutputEncoding& encoding)
{
    RenderSummary summary;
    summary.job = job;
    summary.inputFormat = input.formatName();
    summary.inputCodec = input.codecName();
    summary.sampleRate = input.sampleRate();
    summary.numChannels = input.numChannels();
    summary.frames = input.lengthInFrames();
    summary.durationSeconds = static_cast<double>(input.lengthInFrames()) / input.sampleRate();
    summary.encoding = encoding;
    return summary;
}

// The length a stream on standard output announces in its header, -1 for "unknown".
juce::int64 streamLength(const InputAudioFile& input)
{
    constexpr juce::int64 unknown = -1;
    return input.announcedFrames().value_or(unknown);
}

// Rounds the samples in place to the steps of the integer samples written, as the audio library
// rounds them (scaled by the largest value, to nearest, ties to even), so that the peak, the
// crest factor and the plot are those of the file: a peak below the smallest step is silence.
// Float and lossy outputs keep their samples as they are.
void roundToWrittenSteps(juce::AudioBuffer<float>& chunk, int frames, const OutputEncoding& encoding)
{
    if (encoding.vorbisQuality || isFloat(encoding.sampleFormat))
        return;
    const float scale = integerFullScale(bitsPerSample(encoding.sampleFormat));
    for (int channel = 0; channel < chunk.getNumChannels(); ++channel)
    {
        float* samples = chunk.getWritePointer(channel);
        int i = 0;
#if defined(__SSE2__)
        // CVTPS2DQ rounds as the library's lrintf does. A 32-bit sample's full scale is 2^31 in
        // single precision, one past what an int32 lane holds: those go the scalar way.
        const __m128 scales = _mm_set1_ps(scale);
        const int vectorFrames = bitsPerSample(encoding.sampleFormat) <= 24 ? frames : 0;
        for (; i + 4 <= vectorFrames; i += 4)
        {
            const __m128i steps = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(samples + i), scales));
            _mm_storeu_ps(samples + i, _mm_div_ps(_mm_cvtepi32_ps(steps), scales));
        }
#endif
        for (; i < frames; ++i)
            samples[i] = static_cast<float>(std::lrint(samples[i] * scale)) / scale;
    }
}

/** Which side of the shaper a chunk is handed on from. */
enum class Stage
{
    dry,
    shaped
};

/** Reads and shapes the whole input chunk by chunk, handing every chunk on before and after
    shaping; a file that holds less than it said ends early. */
template <typename ChunkHandler>
void shapeAll(InputAudioFile& input, OfflineShaper& shaper, int chunkFrames, ChunkHandler&& handle)
{
    const int numChannels = input.numChannels();
    juce::AudioBuffer<float> chunk(numChannels, chunkFrames);
    for (juce::int64 done = 0; done < input.lengthInFrames();)
    {
        throwIfInterrupted();
        const int wanted =
            static_cast<int>(std::min<juce::int64>(chunkFrames, input.lengthInFrames() - done));
        const int frames = input.readNext(chunk, wanted);
        if (frames > 0)
        {
            handle(chunk, frames, Stage::dry);
            shaper.process(chunk, frames);
            handle(chunk, frames, Stage::shaped);
        }
        if (frames < wanted)
            return;
        done += frames;
    }
}

/** The largest finite magnitude of the shaped file, and how many samples were not finite. */
struct MeasuredPeak
{
    float peak = 0.0f;
    juce::int64 nonFinite = 0;
};

/** Everything one pass over the file needs, made fresh for each pass so both shape alike. */
struct RenderPass
{
    RenderPass(const RenderJob& job, const RenderOptions& options, AudioFileFormats& formats)
        : input(job.input, formats, quotedInput(job), job.inputIsStreamed),
          shaper(options.settings, checkedChannelCount(input, options.multiMono, quotedInput(job)),
                 options.multiMono, input.sampleRate(), options.blockSize, options.automation.get())
    {
    }

    InputAudioFile input;
    OfflineShaper shaper;
};

// The first pass of --normalize: the file is shaped once only to find its peak, so that
// memory does not grow with its length; the second pass shapes it again, bit for bit alike.
MeasuredPeak measureShapedPeak(const RenderJob& job, const RenderOptions& options, AudioFileFormats& formats,
                               const ProgressCallback& progress)
{
    RenderPass pass(job, options, formats);
    SignalStatistics shaped;
    shapeAll(pass.input, pass.shaper, framesPerChunk(options.blockSize),
             [&](const juce::AudioBuffer<float>& chunk, int frames, Stage stage)
             {
                 if (stage == Stage::dry)
                     return;
                 shaped.add(chunk, chunk.getNumChannels(), frames);
                 if (progress)
                     progress(frames);
             });
    return {shaped.peak(), shaped.nonFiniteSamples()};
}

// One gain for all channels; a silent result has no peak to bring anywhere and keeps its level.
std::optional<float> normalizeGain(const MeasuredPeak& measured, double targetDecibels)
{
    if (measured.peak <= 0.0f)
        return std::nullopt;
    return static_cast<float>(std::pow(10.0, targetDecibels / 20.0) / static_cast<double>(measured.peak));
}

juce::String unreachedMovesWarning(const RenderJob& job, const RenderOptions& options,
                                   const InputAudioFile& input)
{
    if (options.automation == nullptr)
        return {};
    const int unreached =
        options.automation->numUnreachedMoves(input.sampleRate(), input.lengthInFrames(), options.blockSize);
    if (unreached == 0)
        return {};
    return quotedInput(job) + ": " + juce::String(unreached) +
           (unreached == 1 ? " automation move comes" : " automation moves come") +
           " after the last block of the file and " + (unreached == 1 ? "is" : "are") + " ignored";
}

// What keeps the overloads: a lower level always, float samples where the output holds them.
juce::String clippingAdvice(const AudioFileFormat& format)
{
    if (canHold(format, SampleFormat::float32))
        return "lower --output, or write --bits 32f";
    if (format.isLossy())
        return "lower --output or use --normalize";
    return "lower --output or use --normalize; " + juce::String(format.fullName) + " holds no float samples";
}

// "title, artist and time reference".
juce::String joinedNames(const juce::StringArray& names)
{
    if (names.size() < 2)
        return names.joinIntoString("");
    return names.joinIntoString(", ", 0, names.size() - 1) + " and " + names[names.size() - 1];
}

// What the output made of the shaped audio: clipped samples, samples without a value, and, for
// a lossy output, the peak of what the encoder wrote.
void addOutputWarnings(RenderSummary& summary, const OutputAudioFile& output, const RenderJob& job,
                       AudioFileFormats& formats)
{
    const auto name = quotedInput(job);
    summary.clippedSamples = output.clippedSamples();
    if (summary.clippedSamples > 0)
        summary.warnings.add(name + ": " + juce::String(summary.clippedSamples) +
                             (summary.clippedSamples == 1 ? " sample" : " samples") +
                             " clipped at full scale (" + clippingAdvice(outputFormatFor(job, formats)) +
                             ")");

    const auto nonFinite = summary.after.nonFiniteSamples() + output.silencedSamples();
    if (nonFinite > 0)
    {
        summary.nonFiniteSamples = nonFinite;
        summary.warnings.add(name + ": " + juce::String(nonFinite) +
                             (nonFinite == 1 ? " sample is" : " samples are") +
                             " not a number (NaN or infinity); left out of the peak and the plot, and " +
                             (summary.encoding.clipsAtFullScale() ? "written as silence"
                                                                  : "kept as they are in the float output"));
    }

    if (const auto& lost = output.metadataNotKept(); !lost.isEmpty())
        summary.warnings.add(name + ": " + summary.outputFormat + " output has no place for its " +
                             joinedNames(lost) + "; written without " + (lost.size() == 1 ? "it" : "them"));

    // A lossy encoder changes the peak: what is reported is what the file decodes to.
    if (summary.encoding.vorbisQuality && !job.outputIsStandardOutput)
    {
        InputAudioFile written(output.writtenFile(), formats, quoted(job.output));
        juce::AudioBuffer<float> chunk(written.numChannels(), targetChunkFrames);
        SignalStatistics decoded;
        for (int frames; (frames = written.readNext(chunk, targetChunkFrames)) > 0;)
        {
            decoded.add(chunk, written.numChannels(), frames);
            if (frames < targetChunkFrames)
                break;
        }
        summary.after = decoded;
    }
}
} // namespace

int framesPerChunk(int blockSize)
{
    // Whole blocks, for the shaper. The statistics start a sub-block with every chunk, so their
    // last bits depend on where chunks end: short chunks are taken only where the long ones end
    // on sub-block boundaries and the short ones do too, so that both cut the sub-blocks at the
    // same places and every measurement stays as it was.
    const int longChunk = blockSize * std::max(1, targetChunkFrames / blockSize);
    const int aligned = std::lcm(blockSize, SignalStatistics::subBlockFrames);
    // A long chunk that is a multiple of both is a multiple of their least common multiple.
    if (longChunk % SignalStatistics::subBlockFrames == 0)
        return aligned * std::max(1, cachedChunkFrames / aligned);
    return longChunk;
}

RenderSummary renderFile(const RenderJob& job, const RenderOptions& options, AudioFileFormats& formats,
                         const ProgressCallback& progress)
{
    if (job.unreadable)
        throw processingFailure(*job.unreadable);
    if (!job.outputIsStandardOutput)
        refuseToReplace(job.output, options.replaceExisting);
    if (job.plot)
        refuseToReplace(*job.plot, options.replaceExisting);

    std::optional<MeasuredPeak> measured;
    if (options.normalizeTarget)
        measured = measureShapedPeak(job, options, formats, progress);
    const auto gain = measured ? normalizeGain(*measured, *options.normalizeTarget) : std::nullopt;

    RenderPass pass(job, options, formats);
    auto& input = pass.input;
    const auto& outputFormat = outputFormatFor(job, formats);
    auto summary = describeRender(job, input, encodingFor(options, input, outputFormat));
    summary.outputFormat = outputFormat.shortName;
    summary.settings = pass.shaper.currentValues();
    if (const auto warning = unreachedMovesWarning(job, options, input); warning.isNotEmpty())
        summary.warnings.add(warning);
    if (gain)
        summary.normalizeGainDecibels = 20.0 * std::log10(static_cast<double>(*gain));

    std::unique_ptr<OutputAudioFile> output =
        job.outputIsStandardOutput
            ? std::make_unique<OutputAudioFile>(input.sampleRate(), input.numChannels(), summary.encoding,
                                                streamLength(input), input.metadata().channelLayout)
            : std::make_unique<OutputAudioFile>(job.output, outputFormat, input.sampleRate(),
                                                input.numChannels(), summary.encoding, input.metadata(),
                                                input.announcedFrames());
    std::optional<PlotData> plotData;
    if (job.plot)
        plotData.emplace(input.lengthInFrames());

    const int numChannels = input.numChannels();
    // A stream is passed on in short chunks, so that the output follows close behind the input.
    const int chunkFrames =
        job.inputIsStreamed ? options.blockSize * streamedBlocksPerChunk : framesPerChunk(options.blockSize);
    shapeAll(input, pass.shaper, chunkFrames,
             [&](juce::AudioBuffer<float>& chunk, int frames, Stage stage)
             {
                 const bool dry = stage == Stage::dry;
                 if (!dry)
                 {
                     if (gain)
                         chunk.applyGain(0, frames, *gain); // before quantising or encoding
                     // Clips in place where the output clips, and is rounded to its steps:
                     // what is measured and drawn after this is what the file holds.
                     output->write(chunk, frames);
                     roundToWrittenSteps(chunk, frames, summary.encoding);
                 }
                 (dry ? summary.before : summary.after).add(chunk, numChannels, frames);
                 if (plotData)
                     (dry ? plotData->before : plotData->after).add(chunk, numChannels, frames);
                 if (!dry && progress)
                     progress(frames);
             });
    summary.warnings.addArray(input.warnings());
    summary.frames = input.framesRead();
    summary.durationSeconds = static_cast<double>(summary.frames) / input.sampleRate();
    output->finish();
    addOutputWarnings(summary, *output, job, formats);
    std::optional<PendingFile> pendingPlot;
    if (job.plot)
    {
        pendingPlot.emplace(*job.plot);
        writePlot(*plotData, summary, pass.shaper.describeSettings(), *pendingPlot);
    }

    // Only now, with everything complete, do the results take their names, together: a
    // picture that cannot take its name takes the audio back with it.
    throwIfInterrupted();
    // Both names are checked again just before either is taken: an output that appeared meanwhile,
    // or something that is not a regular file put in its place, then leaves both as they were.
    if (!job.outputIsStandardOutput)
        refuseToReplace(job.output, options.replaceExisting);
    if (job.plot)
        refuseToReplace(*job.plot, options.replaceExisting);
    output->commit(options.replaceExisting);
    if (pendingPlot)
    {
        try
        {
            pendingPlot->commit(options.replaceExisting);
        }
        catch (const CliError&)
        {
            removeWrittenFile(job.output);
            throw;
        }
    }
    return summary;
}
} // namespace corvath::cli
