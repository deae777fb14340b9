#include "audio/OutputAudioFile.h"

#include "common/CliError.h"

#include <cmath>

namespace corvath::cli
{
namespace
{
juce::AudioFormatWriter* createWriter(juce::AudioFormat& format,
                                      std::unique_ptr<juce::FileOutputStream>& stream, double sampleRate,
                                      int numChannels, const juce::AudioChannelSet& layout,
                                      const OutputEncoding& encoding)
{
    const int bits = encoding.bitsPerSample();
    const int quality = encoding.qualityIndex();
    // The input's own channel layout where the format can store it, so that a 5.1 file
    // stays 5.1; otherwise the format's idea of that many channels.
    if (layout.size() == numChannels && format.isChannelLayoutSupported(layout))
        if (auto* writer = format.createWriterFor(stream.get(), sampleRate, layout, bits, {}, quality))
            return writer;
    return format.createWriterFor(stream.get(), sampleRate, static_cast<unsigned int>(numChannels), bits, {},
                                  quality);
}

// Integer output clips at full scale; a NaN, which has no integer value, becomes silence.
// Both count as clipped so that the summary shows the file is not what the float was.
juce::int64 clipToFullScale(juce::AudioBuffer<float>& frames, int numChannels, int numFrames)
{
    juce::int64 clipped = 0;
    for (int channel = 0; channel < numChannels; ++channel)
    {
        float* samples = frames.getWritePointer(channel);
        for (int i = 0; i < numFrames; ++i)
        {
            const float sample = samples[i];
            if (sample >= -1.0f && sample <= 1.0f)
                continue;
            ++clipped;
            samples[i] = std::isnan(sample) ? 0.0f : (sample > 0.0f ? 1.0f : -1.0f);
        }
    }
    return clipped;
}
} // namespace

OutputAudioFile::OutputAudioFile(const juce::File& target, juce::AudioFormat& format, double sampleRate,
                                 int numChannels, const juce::AudioChannelSet& layout,
                                 const OutputEncoding& encoding)
    : pending(std::in_place, target), fileFormat(&format), writtenEncoding(encoding), channels(numChannels),
      rate(sampleRate)
{
    auto fileStream = std::make_unique<juce::FileOutputStream>(pending->temporaryFile());
    if (fileStream->failedToOpen())
        throw processingFailure("cannot write " + quoted(target) + ": " +
                                fileStream->getStatus().getErrorMessage());

    writer.reset(createWriter(format, fileStream, sampleRate, numChannels, layout, encoding));
    if (writer == nullptr)
        throw processingFailure("cannot write " + quoted(target) + " as " + format.getFormatName() +
                                " with " + juce::String(numChannels) + " channels at " +
                                juce::String(sampleRate) + " Hz");
    fileStream.release(); // the writer owns it now
}

OutputAudioFile::OutputAudioFile(double sampleRate, int numChannels, const OutputEncoding& encoding,
                                 juce::int64 totalFrames)
    : stream(std::make_unique<WavStream>(sampleRate, numChannels, encoding.sampleFormat, totalFrames)),
      writtenEncoding(encoding), channels(numChannels), rate(sampleRate)
{
}

OutputAudioFile::~OutputAudioFile() = default;

juce::String OutputAudioFile::shownTarget() const
{
    return pending ? quoted(pending->targetFile()) : juce::String("standard output");
}

void OutputAudioFile::write(juce::AudioBuffer<float>& frames, int numFrames)
{
    if (writtenEncoding.clipsAtFullScale())
        numClipped += clipToFullScale(frames, channels, numFrames);

    if (stream != nullptr)
    {
        if (!stream->write(frames.getArrayOfReadPointers(), channels, numFrames))
            throw processingFailure("cannot write standard output: " + stream->failureReason());
    }
    else if (!writer->writeFromFloatArrays(frames.getArrayOfReadPointers(), channels, numFrames))
        throw processingFailure("cannot write " + shownTarget() + ": the disk refused the data");
    framesWritten += numFrames;
}

void OutputAudioFile::finish()
{
    if (finished)
        return;
    finished = true;
    if (stream != nullptr)
    {
        if (!stream->finish())
            throw processingFailure("cannot write standard output: " + stream->failureReason());
        return;
    }
    writer.reset(); // writes the final header and closes the file
    verifyWrittenFile();
}

void OutputAudioFile::commit(bool replaceExisting)
{
    finish();
    if (pending)
        pending->commit(replaceExisting);
}

// The writers cannot report a failure while finishing the header, so the file is read
// back: a full disk shows up here rather than as a short file under the target's name.
void OutputAudioFile::verifyWrittenFile()
{
    std::unique_ptr<juce::AudioFormatReader> reader(
        fileFormat->createReaderFor(new juce::FileInputStream(pending->temporaryFile()), true));

    const bool whole = reader != nullptr && reader->lengthInSamples == framesWritten &&
                       static_cast<int>(reader->numChannels) == channels &&
                       std::abs(reader->sampleRate - rate) < 1.0; // WAV stores whole hertz
    if (!whole)
        throw processingFailure("cannot write " + shownTarget() +
                                ": the file did not read back complete (is the disk full?)");
}
} // namespace corvath::cli
