#include "InputAudioFile.h"

#include "CliError.h"

namespace corvath::cli
{
/** Passes reads through and remembers whether one came back short once armed. */
class ShortReadDetector : public juce::InputStream
{
public:
    explicit ShortReadDetector(std::unique_ptr<juce::InputStream> stream) : source(std::move(stream)) {}

    /** From now on a short read means the file ended early. Headers are parsed before:
        their readers look past the last chunk on purpose. */
    void arm() noexcept { armed = true; }
    bool sawShortRead() const noexcept { return shortRead; }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition(juce::int64 newPosition) override { return source->setPosition(newPosition); }

    int read(void* destination, int numBytes) override
    {
        const int bytesRead = source->read(destination, numBytes);
        if (armed && bytesRead < numBytes)
            shortRead = true;
        return bytesRead;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    bool armed = false;
    bool shortRead = false;
};

namespace
{
std::unique_ptr<juce::InputStream> openStream(const juce::File& file)
{
    auto stream = std::make_unique<juce::FileInputStream>(file);
    if (stream->failedToOpen())
        throw processingFailure("cannot read " + quoted(file) + ": " + stream->getStatus().getErrorMessage());
    return stream;
}

void checkIsAFile(const juce::File& file)
{
    if (file.isDirectory())
        throw processingFailure(quoted(file) + " is a folder, not an audio file");
    if (!file.existsAsFile())
        throw processingFailure(quoted(file) + " does not exist");
}

// The decoder of compressed formats reads ahead in large chunks and meets the end of a
// whole file with a short read too; there a short read says nothing.
bool readsExactly(const juce::AudioFormat& format)
{
    return dynamic_cast<const juce::FlacAudioFormat*>(&format) == nullptr;
}
} // namespace

InputAudioFile::InputAudioFile(const juce::File& file, AudioFileFormats& formats) : source(file)
{
    checkIsAFile(file);

    for (auto* format : formats.inReadingOrderFor(file))
    {
        auto stream = std::make_unique<ShortReadDetector>(openStream(file));
        auto* candidate = stream.get();
        std::unique_ptr<juce::AudioFormatReader> reader(format->createReaderFor(stream.get(), false));
        if (reader == nullptr)
            continue;

        stream.release(); // the reader owns it now
        if (reader->numChannels == 0 || reader->sampleRate <= 0.0)
            continue;

        if (readsExactly(*format))
        {
            detector = candidate;
            detector->arm();
        }
        formatReader = std::move(reader);
        return;
    }

    throw processingFailure("cannot read " + quoted(file) + ": not a " + AudioFileFormats::listForMessages() +
                            " file, or damaged");
}

InputAudioFile::~InputAudioFile() = default;

void InputAudioFile::readNext(juce::AudioBuffer<float>& destination, int numFrames)
{
    jassert(destination.getNumChannels() >= numChannels() && destination.getNumSamples() >= numFrames);

    const bool complete =
        formatReader->read(destination.getArrayOfWritePointers(), numChannels(), position, numFrames);
    if (!complete || (detector != nullptr && detector->sawShortRead()))
        throw processingFailure("cannot read " + quoted(source) + ": the file ends before its header says" +
                                " (truncated or damaged)");
    position += numFrames;
}
} // namespace corvath::cli
