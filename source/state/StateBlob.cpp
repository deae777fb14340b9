#include "state/StateBlob.h"

#include <cstring>

namespace corvath
{
namespace
{
constexpr size_t minimumSize = stateBlobHeaderBytes + 1; // and the text's terminating zero
// What the framework writes in front of every state it saves.
constexpr char magicTag[] = "VC2!";

juce::String notOurs()
{
    return juce::String("not a ") + JucePlugin_Name + " preset";
}

StateBlobReading refuse(const juce::String& reason)
{
    return {nullptr, reason};
}
} // namespace

StateBlobReading readStateBlob(const void* data, size_t sizeInBytes, const juce::Identifier& rootType)
{
    if (sizeInBytes < minimumSize)
        return refuse("too short to hold the plug-in's settings");

    static const auto magic = juce::ByteOrder::littleEndianInt(magicTag);
    if (juce::ByteOrder::littleEndianInt(data) != magic)
        return refuse(notOurs() + " (it does not start with \"" + magicTag + "\")");

    const auto declaredLength =
        static_cast<int>(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4)));
    if (declaredLength <= 0)
        return refuse("damaged: its length field is zero or negative");

    // Only the bytes present are read, whatever the length field claims, and the text ends at the
    // first zero byte among them, as the framework's own reading of a state has always done.
    const auto available =
        std::min<size_t>(sizeInBytes - stateBlobHeaderBytes, static_cast<size_t>(declaredLength));
    const auto* text = static_cast<const char*>(data) + stateBlobHeaderBytes;
    const auto* firstZero = static_cast<const char*>(std::memchr(text, 0, available));
    const auto textLength = firstZero != nullptr ? static_cast<size_t>(firstZero - text) : available;

    // The framework's XML reader was not built for hostile text: it only ever sees text within the
    // grammar the plug-in writes.
    if (const auto fault = findStateTextFault({text, textLength}); fault.isNotEmpty())
        return refuse(fault);

    auto document = juce::parseXML(juce::String::fromUTF8(text, static_cast<int>(textLength)));
    if (document == nullptr)
        return refuse("damaged: its settings text is not well-formed XML");

    if (!document->hasTagName(rootType.toString()))
        return refuse(notOurs() + ": it holds <" + document->getTagName() + "> instead of <" +
                      rootType.toString() + ">");

    return {std::move(document), {}};
}
} // namespace corvath
