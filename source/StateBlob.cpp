#include "StateBlob.h"

namespace corvath
{
namespace
{
constexpr size_t headerSize = 8;               // magic and length
constexpr size_t minimumSize = headerSize + 1; // and the text's terminating zero

StateBlobReading refuse(const juce::String& reason)
{
    return {nullptr, reason};
}

// The framework reads the state's text as UTF-8 and trusts each lead byte: a character cut off
// at the end of the text, or inside an attribute value, makes its reader run past the buffer.
// Text that is not UTF-8 is damaged data, refused like text that is not XML.
bool isValidUtf8(const char* text, int length)
{
    return juce::CharPointer_UTF8::isValidString(text, length);
}

// The framework's XML reader loops for ever on a processing instruction followed by text inside an
// element ("<A><?p?>x</A>"), which would hang a host loading the project. The plug-in writes no
// processing instruction but the leading XML declaration; text holding any other is refused.
bool holdsProcessingInstructionAfterDeclaration(const juce::String& text)
{
    const auto body = text.trimStart();
    const int from = body.startsWith("<?xml") ? body.indexOf("?>") : 0;
    return from >= 0 && body.indexOf(from + 2, "<?") >= 0;
}

// XML allows an attribute only once per element. The framework's reader keeps both copies;
// the tree then reads the first and its writer keeps the last, so such a blob would play one
// value and save another. It is not well-formed XML, and is refused like any other.
const juce::XmlElement* findRepeatedAttribute(const juce::XmlElement& element, juce::String& name)
{
    juce::StringArray names;
    const int numAttributes = element.getNumAttributes();
    for (int i = 0; i < numAttributes; ++i)
    {
        const auto attribute = element.getAttributeName(i);
        if (names.contains(attribute))
        {
            name = attribute;
            return &element;
        }
        names.add(attribute);
    }

    for (const auto* child : element.getChildIterator())
        if (const auto* found = findRepeatedAttribute(*child, name))
            return found;
    return nullptr;
}
} // namespace

StateBlobReading readStateBlob(const void* data, size_t sizeInBytes, const juce::Identifier& rootType)
{
    if (sizeInBytes < minimumSize)
        return refuse("too short to hold the plug-in's settings");

    static const auto magic = juce::ByteOrder::littleEndianInt("VC2!");
    if (juce::ByteOrder::littleEndianInt(data) != magic)
        return refuse("not a Corvath Transient Designer preset (it does not start with \"VC2!\")");

    const auto declaredLength =
        static_cast<int>(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4)));
    if (declaredLength <= 0)
        return refuse("damaged: its length field is zero or negative");

    // Only the bytes present are read, whatever the length field claims.
    const auto available = static_cast<int>(std::min<size_t>(sizeInBytes - headerSize, 0x7fffffff));
    const int textLength = std::min(available, declaredLength);
    const auto* text = static_cast<const char*>(data) + headerSize;
    if (!isValidUtf8(text, textLength))
        return refuse("damaged: its settings text is not valid UTF-8 (a character is cut off or malformed)");

    const auto settingsText = juce::String::fromUTF8(text, textLength);
    if (holdsProcessingInstructionAfterDeclaration(settingsText))
        return refuse(
            "damaged: its settings text holds a processing instruction (\"<?\") after the XML declaration");

    auto document = juce::parseXML(settingsText);
    if (document == nullptr)
        return refuse("damaged: its settings text is not well-formed XML");

    if (!document->hasTagName(rootType.toString()))
        return refuse("not a Corvath Transient Designer preset: it holds <" + document->getTagName() +
                      "> instead of <" + rootType.toString() + ">");

    juce::String repeated;
    if (const auto* element = findRepeatedAttribute(*document, repeated))
        return refuse("damaged: an element <" + element->getTagName() + "> repeats its attribute \"" +
                      repeated + "\"");

    return {std::move(document), {}};
}
} // namespace corvath
