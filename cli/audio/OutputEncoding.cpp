#include "audio/OutputEncoding.h"

namespace corvath::cli
{
juce::String OutputEncoding::describe() const
{
    if (vorbisQuality)
        return lossyCodecName + " q" + juce::String(*vorbisQuality);
    return corvath::cli::describe(sampleFormat);
}
} // namespace corvath::cli
