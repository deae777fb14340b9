#include "audio/OutputEncoding.h"

namespace corvath::cli
{
int OutputEncoding::bitsPerSample() const noexcept
{
    // The Ogg writer takes 32-bit integers whatever it is asked for.
    return vorbisQuality ? 32 : corvath::cli::bitsPerSample(sampleFormat);
}

juce::String OutputEncoding::describe() const
{
    if (vorbisQuality)
        return "Ogg Vorbis q" + juce::String(*vorbisQuality);
    return corvath::cli::describe(sampleFormat);
}
} // namespace corvath::cli
