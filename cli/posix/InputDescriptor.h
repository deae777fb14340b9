#pragma once

#include <JuceHeader.h>

#include <cstddef>

namespace corvath::cli
{
/** Opens a file named as an audio input for reading and returns its descriptor. Only a regular
    file is taken: a device such as /dev/zero would be read for ever, and a folder has no audio.
    Throws a processing failure naming the file as shownName otherwise. Opening never waits
    on a FIFO that nobody writes to (those are copied by StandardInputCopy first). */
int openRegularFileForReading(const juce::File& file, const juce::String& shownName);

/** The same for the pipe an input streams through (StandardInputCopy's), which is read once
    from start to end. */
int openStreamForReading(const juce::File& file, const juce::String& shownName);

/** Reads up to numBytes at the offset; the bytes read, 0 at the end, -1 on an error. */
juce::int64 readAt(int descriptor, juce::int64 offset, void* destination, juce::int64 numBytes);

/** A window of an open file read through a library's callbacks: reads at offsets of the
    descriptor, from origin on, at a position of its own, so that the library's seeks never
    move the descriptor the renderer owns (which a library never closes either). */
struct DescriptorCursor
{
    int descriptor;
    juce::int64 length; // from origin on
    juce::int64 position = 0;
    juce::int64 origin = 0;

    /** Reads up to numBytes at the position and moves past them: the bytes read, 0 at the
        end, -1 on an error. */
    juce::int64 read(void* destination, juce::int64 numBytes) noexcept;
    /** Moves to offset from the start (SEEK_SET), the position (SEEK_CUR) or the end
        (SEEK_END): the new position, or -1, unmoved, for one before the start. */
    juce::int64 seek(juce::int64 offset, int whence) noexcept;
};

/** Reads from a stream until numBytes have arrived or it ends (an interrupt ends the wait
    too): the bytes read, -1 on an error. */
juce::int64 readFromStream(int descriptor, void* destination, juce::int64 numBytes);

/** Closes a descriptor opened above. */
void closeDescriptor(int descriptor);

/** The size of the open file, or -1. */
juce::int64 sizeOfOpenFile(int descriptor);

/** Reads exactly numBytes at the offset without moving the descriptor's position; false when
    the file holds fewer. */
bool readBytesAt(int descriptor, juce::int64 offset, void* destination, size_t numBytes);
} // namespace corvath::cli
