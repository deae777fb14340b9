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

/** A new descriptor for the same open file, or -1. */
int duplicateDescriptor(int descriptor);

/** Closes a descriptor opened above. */
void closeDescriptor(int descriptor);

/** The size of the open file, or -1. */
juce::int64 sizeOfOpenFile(int descriptor);

/** Reads exactly numBytes at the offset without moving the descriptor's position; false when
    the file holds fewer. */
bool readBytesAt(int descriptor, juce::int64 offset, void* destination, size_t numBytes);
} // namespace corvath::cli
