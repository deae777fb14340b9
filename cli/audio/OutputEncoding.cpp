#include "audio/OutputEncoding.h"

#include <array>

namespace corvath::cli
{
namespace
{
using LevelPerQuality = std::array<double, maxVorbisQuality + 1>;

// Vorbis counts as oggenc does, and the library's level is one minus its quality. The others are
// matched to it by the bit rates they reach on pink noise: MP3, the least efficient, about as
// high as Vorbis's (its variable rate tops out near 190 kb/s for stereo), and Opus, the most
// efficient, a fifth to a third lower, since its level maps straight onto a bit rate
// (6 to 256 kb/s a channel) and would otherwise give two to four times Vorbis's size.
constexpr LevelPerQuality mp3Levels = {0.8, 0.53, 0.48, 0.45, 0.4, 0.34, 0.13, 0.08, 0.04, 0.02, 0.0};
constexpr LevelPerQuality opusLevels = {0.94, 0.925, 0.91,  0.895, 0.88, 0.855,
                                        0.8,  0.765, 0.705, 0.64,  0.515};
} // namespace

double OutputEncoding::compressionLevel(FormatKind codec) const noexcept
{
    const int quality = juce::jlimit(0, maxVorbisQuality, vorbisQuality.value_or(maxVorbisQuality));
    if (codec == FormatKind::mp3)
        return mp3Levels[static_cast<size_t>(quality)];
    if (codec == FormatKind::opus)
        return opusLevels[static_cast<size_t>(quality)];
    return 1.0 - static_cast<double>(quality) / maxVorbisQuality;
}

juce::String OutputEncoding::describe() const
{
    if (vorbisQuality)
        return lossyCodecName + " q" + juce::String(*vorbisQuality);
    return corvath::cli::describe(sampleFormat);
}
} // namespace corvath::cli
