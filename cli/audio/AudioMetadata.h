#pragma once

#include "audio/ChannelLayout.h"

#include <sndfile.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvath::cli
{
/**
    What a file says about its audio besides the samples, carried from input to output where the
    output's format can hold it: the title, artist, comment and date strings (WAV, RF64, CAF,
    FLAC, Ogg, MP3; AIFF has no date), the broadcast extension (WAV, RF64; FLAC keeps its time
    reference as a comment), cue points and loops (WAV only), and the speakers of its channels
    (WAV, RF64, CAF, AIFF, and the stream on standard output). What an output leaves out is named
    in a warning.
*/
struct AudioMetadata
{
    std::vector<std::pair<int, std::string>> strings; // the library's string kind and its text
    std::optional<SF_BROADCAST_INFO> broadcast;
    std::optional<SF_CUES> cues;
    std::optional<SF_INSTRUMENT> instrument; // loops and the root note of a sampler's file
    ChannelLayout channelLayout; // the speakers the file names (WAVE's mask, AIFF's and CAF's layout)
};
} // namespace corvath::cli
