#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace corvath::lv2
{
/**
    The state string that projects saved with the plug-in's first LV2 build carry: the state blob's
    size in decimal, a dot, then the blob in a base-64 alphabet of its own (".", "A"-"Z", "a"-"z",
    "0"-"9", "+"), six bits per character taken from the lowest bits of each byte first.
*/
juce::String writeOlderProjectsStateString(const juce::MemoryBlock& blob);

/** The blob, when the text is a complete state string of at most maximumSize bytes; nothing for
    anything else (a character outside the grammar, a size that does not match the characters). */
std::optional<juce::MemoryBlock> readOlderProjectsStateString(const char* text, size_t length,
                                                              size_t maximumSize);
} // namespace corvath::lv2
