#pragma once

#include "state/StateText.h"

#include <JuceHeader.h>

#include <memory>

namespace corvath
{
/** The verdict on a saved state blob: its document when the plug-in restores it, otherwise why not. */
struct StateBlobReading
{
    std::unique_ptr<juce::XmlElement> document;
    /** Empty when the blob is restored; otherwise a reason a person can act on. */
    juce::String refusal;

    bool isRestorable() const noexcept { return document != nullptr; }
};

/** A blob's header: the magic "VC2!" and the little-endian length of its text. */
inline constexpr size_t stateBlobHeaderBytes = 8;

/** The largest blob the gate reads in full: its header, the longest settings text it takes and
    the zero byte after it. A reader of hostile sources stops there. */
inline constexpr size_t largestStateBlobBytes = stateBlobHeaderBytes + StateTextLimits::maximumBytes + 1;

/**
    The one gate every saved state passes, in the plug-in and in the renderer's presets alike:
    "VC2!", a little-endian text length, UTF-8 XML, a zero byte. The blob is refused when it is
    too short, has another magic, a length of zero or less, text outside the grammar the plug-in
    writes (findStateTextFault: checked before any XML reader sees it), or a root tag other than
    rootType (letter case aside). The text ends at the first zero byte within the bytes present.
*/
StateBlobReading readStateBlob(const void* data, size_t sizeInBytes, const juce::Identifier& rootType);
} // namespace corvath
