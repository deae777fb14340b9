#pragma once

#include <JuceHeader.h>

namespace corvath::cli
{
/** Adds NAME=value to a written FLAC file's Vorbis comments, for a field the audio library has no
    string for (a broadcast WAV's TIME_REFERENCE, as other tools write it). The comments sit before
    the audio; where they outgrow their block the file is rewritten through a temporary copy.
    False when the file could not be changed. */
bool addFlacComment(const juce::File& flacFile, const char* name, const juce::String& value);
} // namespace corvath::cli
