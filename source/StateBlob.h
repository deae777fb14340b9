#pragma once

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

/**
    The one gate every saved state passes, in the plug-in and in the renderer's presets alike:
    "VC2!", a little-endian text length, UTF-8 XML, a zero byte. The blob is refused when it is
    too short, has another magic, a length of zero or less, text outside the grammar the plug-in
    writes (findStateTextFault: checked before any XML reader sees it), or a root tag other than
    rootType (letter case aside). The text ends at the first zero byte within the bytes present.
*/
StateBlobReading readStateBlob(const void* data, size_t sizeInBytes, const juce::Identifier& rootType);
} // namespace corvath
