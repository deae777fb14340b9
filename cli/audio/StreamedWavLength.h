#pragma once

#include <JuceHeader.h>

#include <memory>
#include <optional>

namespace corvath::cli
{
/**
    A WAV file written by a streaming tool, which cannot go back to fill in the sizes once it
    knows them: its data chunk carries a "length unknown" marker (0xFFFFFFFF from ffmpeg,
    0x7FFFF000 from sox, 0x7FFFFFFF from others) and its data runs to the end of the file.
*/
struct StreamedWavLength
{
    juce::int64 sizeFieldOffset = 0; // where the data chunk's size is stored
    juce::uint32 dataBytes = 0;      // what the data really holds: the rest of the file
    juce::String warning;            // for a marker that is also a size a real file could have
};

/** The data chunk's marker and real length, or nothing for any other file (a WAV that tells
    its own length, or another format). Throws, naming the file as quotedName, when the data is more than a
   RIFF file can hold. */
std::optional<StreamedWavLength> findStreamedWavLength(const juce::File& file,
                                                       const juce::String& quotedName);

/** What a WAV file's format chunk says about an encoding the renderer cannot read ("A-law",
    "64-bit float", ...), or nothing for a readable encoding or another format. */
juce::String unreadableWavEncoding(const juce::File& file);

/** The stream with the data chunk's marker replaced by the real length, so that the WAV reader
    reads up to the end of the file. */
std::unique_ptr<juce::InputStream> withRealDataLength(std::unique_ptr<juce::InputStream> stream,
                                                      const StreamedWavLength& length);
} // namespace corvath::cli
