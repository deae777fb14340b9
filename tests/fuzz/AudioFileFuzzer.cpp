// libFuzzer target: arbitrary bytes as an audio file, opened by the renderer's own reading path
// (the audio library, the MP3 decoder and the length checks around them), block by block through the
// plug-in.
// A crash, a sanitizer report, a hang or runaway memory is kept by libFuzzer as a reproducer;
// a refusal is a clean answer.
#include "audio/InputAudioFile.h"
#include "common/CliError.h"
#include "render/OfflineShaper.h"

#include <sys/mman.h>
#include <unistd.h>

namespace
{
// The file lives in memory under a name in /proc, so the bytes reach the library through the
// very calls a file on disk does.
class MemoryFile
{
public:
    MemoryFile(const uint8_t* data, size_t size) : descriptor(::memfd_create("corvath-fuzz", MFD_CLOEXEC))
    {
        for (size_t written = 0; descriptor >= 0 && written < size;)
        {
            const auto result = ::write(descriptor, data + written, size - written);
            if (result <= 0)
                break;
            written += static_cast<size_t>(result);
        }
    }
    ~MemoryFile()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    juce::File file() const { return juce::File("/proc/self/fd/" + juce::String(descriptor)); }

private:
    int descriptor;
};

constexpr int framesPerBlock = 512;
constexpr int maxBlocks = 64;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    juce::initialiseJuce_GUI();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const MemoryFile memory(data, size);
    try
    {
        const corvath::cli::AudioFileFormats formats;
        corvath::cli::InputAudioFile input(memory.file(), formats, "fuzz input");
        const int channels = std::min(input.numChannels(), corvath::cli::maxChannelsPerProcessor);
        juce::AudioBuffer<float> block(input.numChannels(), framesPerBlock);
        corvath::cli::OfflineShaper shaper({}, channels, false, input.sampleRate(), framesPerBlock);
        // To the end, as a render reads, so that what a decoder does at the end of a file
        // (a frame cut short, what follows the audio) is reached too; bounded, since a small
        // file may still declare hours of silence.
        for (int blocks = 0; blocks < maxBlocks && input.framesRead() < input.lengthInFrames(); ++blocks)
        {
            const auto wanted = static_cast<int>(
                std::min<juce::int64>(framesPerBlock, input.lengthInFrames() - input.framesRead()));
            const int got = input.readNext(block, wanted);
            shaper.process(block, got);
            if (got < wanted)
                break;
        }
    }
    catch (const corvath::cli::CliError&)
    {
        // Refused with a reason: what a hostile file should get.
    }
    return 0;
}
