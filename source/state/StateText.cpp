#include "state/StateText.h"

#include "NumberText.h"
#include "Parameters.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>

namespace corvath
{
namespace
{
bool isXmlSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isAsciiLetter(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

// The names the plug-in writes: no colon, which would make a name a namespace prefix, and which
// the framework's tree reader takes as a mark of binary data ("base64:").
bool isNameStart(char c) noexcept
{
    return isAsciiLetter(c) || c == '_';
}

bool isNameChar(char c) noexcept
{
    return isNameStart(c) || isDigit(c) || c == '.' || c == '-';
}

// What the framework's XML writer puts down for one character of an attribute value: the
// characters of its table of legal ones as they are, four named references, and every other
// character (TAB, line breaks, "^", "`" and all of non-ASCII among them) as "&#" decimal ";".
size_t writtenLength(uint32_t c) noexcept
{
    constexpr std::string_view writtenAsTheyAre = " .,;:-()_+=?!$#@[]/|*%~{}'\\";
    if (c < 0x80 && (isAsciiLetter(static_cast<char>(c)) || isDigit(static_cast<char>(c)) ||
                     writtenAsTheyAre.find(static_cast<char>(c)) != std::string_view::npos))
        return 1;
    switch (c)
    {
        case '&':
            return 5; // &amp;
        case '"':
            return 6; // &quot;
        case '<':
        case '>':
            return 4; // &lt; &gt;
        default:
            break;
    }
    size_t digits = 1;
    for (auto rest = c; rest >= 10; rest /= 10)
        ++digits;
    return digits + 3;
}

// "<name/>": every element is written so until its first child element turns it into
// "<name>" ... "</name>" (text inside an element is not kept, so it never does).
size_t writtenElementLength(size_t nameLength) noexcept
{
    return nameLength + 3;
}

// What "<name>" and "</name>" cost beyond "<name/>".
size_t writtenClosingTagLength(size_t nameLength) noexcept
{
    return nameLength + 2;
}

// ' name="value"'.
size_t writtenAttributeLength(size_t nameLength, size_t valueLength) noexcept
{
    return nameLength + valueLength + 4;
}

size_t lengthOf(const char* text) noexcept
{
    return std::string_view(text).size();
}

// The value of a parameter's node: whatever a restore finds there, the plug-in writes a number.
size_t writtenParameterValueLength() noexcept
{
    return writtenAttributeLength(lengthOf(parameterValueAttribute), longestStateNumberText);
}

// A parameter's node that a restore adds: <PARAM id="punch" value="..."/>.
size_t writtenAddedNodeLength(const ParameterDefinition& definition) noexcept
{
    return writtenElementLength(lengthOf(parameterNodeType)) +
           writtenAttributeLength(lengthOf(parameterIdAttribute),
                                  static_cast<size_t>(definition.id.getNumBytesAsUTF8())) +
           writtenParameterValueLength();
}

// The declaration and the space after it that every save starts with.
constexpr std::string_view writtenDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

/** A short ASCII text decoded from an attribute value, to tell the ID of a parameter; anything
    longer or beyond ASCII names no parameter. */
class ShortAsciiText
{
public:
    void add(uint32_t c) noexcept
    {
        if (c < 0x80 && length < characters.size())
            characters[length++] = static_cast<char>(c);
        else
            fits = false;
    }

    std::optional<std::string_view> text() const noexcept
    {
        return fits ? std::optional<std::string_view>({characters.data(), length}) : std::nullopt;
    }

private:
    std::array<char, 16> characters{};
    size_t length = 0;
    bool fits = true;
};

std::optional<size_t> parameterNamed(const std::optional<std::string_view>& id) noexcept
{
    if (!id.has_value())
        return std::nullopt;
    const auto& definitions = parameterDefinitions();
    for (size_t index = 0; index < definitions.size(); ++index)
        if (std::string_view(definitions[index].id.toRawUTF8()) == *id)
            return index;
    return std::nullopt;
}

int hexValue(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The characters XML 1.0 allows in a document, raw or by reference.
bool isXmlCharacter(uint32_t c) noexcept
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

constexpr const char* notUtf8 =
    "damaged: its settings text is not valid UTF-8 (a character is cut off or malformed)";

/** What a UTF-8 lead byte says: the sequence's length, its bits, and the range of the second byte
    that rules out overlong forms, surrogates and code points above U+10FFFF (RFC 3629). */
struct Utf8Lead
{
    size_t length;
    uint32_t bits;
    uint8_t secondLow = 0x80, secondHigh = 0xBF;
};

std::optional<Utf8Lead> leadByteOf(uint8_t lead) noexcept
{
    if (lead < 0x80)
        return Utf8Lead{1, lead};
    if (lead >= 0xC2 && lead <= 0xDF)
        return Utf8Lead{2, lead & 0x1Fu};
    if (lead >= 0xE0 && lead <= 0xEF)
        return Utf8Lead{3, lead & 0x0Fu, static_cast<uint8_t>(lead == 0xE0 ? 0xA0 : 0x80),
                        static_cast<uint8_t>(lead == 0xED ? 0x9F : 0xBF)};
    if (lead >= 0xF0 && lead <= 0xF4)
        return Utf8Lead{4, lead & 0x07u, static_cast<uint8_t>(lead == 0xF0 ? 0x90 : 0x80),
                        static_cast<uint8_t>(lead == 0xF4 ? 0x8F : 0xBF)};
    return std::nullopt;
}

juce::String quotedName(std::string_view name)
{
    return "<" + juce::String::fromUTF8(name.data(), static_cast<int>(name.size())) + ">";
}

/**
    The scan behind findStateTextFault: a cursor over the bytes, each step taking at least one
    byte, and a fixed stack of the open elements' names. The first fault stops it.
*/
class StateTextScanner
{
public:
    explicit StateTextScanner(std::string_view textToScan) : text(textToScan) {}

    juce::String scan()
    {
        if (text.size() > StateTextLimits::maximumBytes)
            return "damaged: its settings text is " + juce::String(static_cast<juce::int64>(text.size())) +
                   " bytes long, more than the " + juce::String(StateTextLimits::maximumBytes >> 20) +
                   " MiB a state can hold";

        if (startsWith("<?xml") && text.size() > 5 && isXmlSpace(text[5]))
            readDeclaration();
        skipOutsideRoot();
        if (problem.isEmpty() && atEnd())
            fail("damaged: its settings text holds no element");
        else if (problem.isEmpty() && peek() != '<')
            refuseStrayText("damaged: its settings text holds text before its root element");
        if (problem.isEmpty())
            readRootElement();
        skipOutsideRoot();
        if (problem.isEmpty() && !atEnd())
        {
            if (peek() == '<')
                fail("damaged: its settings text holds more than its one root element");
            else
                refuseStrayText("damaged: its settings text holds text after its root element");
        }
        if (problem.isEmpty())
            countNodesARestoreAdds();
        return problem;
    }

private:
    bool atEnd() const noexcept { return position >= text.size(); }
    char peek() const noexcept { return atEnd() ? '\0' : text[position]; }
    bool startsWith(std::string_view prefix) const noexcept
    {
        return text.substr(position, prefix.size()) == prefix;
    }

    bool fail(const juce::String& reason)
    {
        if (problem.isEmpty())
            problem = reason + " (at byte " + juce::String(static_cast<juce::int64>(position)) + ")";
        return false;
    }

    // Text outside the root element: a character that is not even valid is named as such.
    void refuseStrayText(const juce::String& reason)
    {
        if (readCharacter())
            fail(reason);
    }

    bool skipSpace()
    {
        const auto start = position;
        while (!atEnd() && isXmlSpace(text[position]))
            ++position;
        return position != start;
    }

    std::string_view readName()
    {
        const auto start = position;
        if (!atEnd() && isNameStart(text[position]))
            for (++position; !atEnd() && isNameChar(text[position]);)
                ++position;
        return text.substr(start, position - start);
    }

    // The name of an element or an attribute. A colon in it is refused with its own reason: it is
    // what made the framework read "base64:" attributes as binary data of any announced size.
    std::optional<std::string_view> readMarkupName()
    {
        const auto start = position;
        const auto name = readName();
        if (peek() != ':')
            return name;
        while (!atEnd() && (isNameChar(text[position]) || text[position] == ':'))
            ++position;
        const auto shown = text.substr(start, std::min<size_t>(position - start, 40));
        position = start;
        fail("damaged: its settings text holds the name \"" + juce::String(std::string(shown)) +
             "\" with a colon; the plug-in writes names of ASCII letters, digits and \"_.-\" only");
        return std::nullopt;
    }

    // One character, strictly decoded: RFC 3629 UTF-8, then XML's own set of characters.
    bool readCharacter()
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data()) + position;
        const auto lead = leadByteOf(bytes[0]);
        if (!lead.has_value() || lead->length > text.size() - position)
            return fail(notUtf8);

        uint32_t c = lead->bits;
        for (size_t i = 1; i < lead->length; ++i)
        {
            const bool inRange = i == 1 ? bytes[i] >= lead->secondLow && bytes[i] <= lead->secondHigh
                                        : (bytes[i] & 0xC0) == 0x80;
            if (!inRange)
                return fail(notUtf8);
            c = (c << 6) | (bytes[i] & 0x3Fu);
        }
        if (!isXmlCharacter(c))
            return fail("damaged: its settings text holds a character XML does not allow (U+" +
                        juce::String::toHexString(static_cast<int>(c)).paddedLeft('0', 4).toUpperCase() +
                        ")");
        position += lead->length;
        lastCharacter = c;
        return true;
    }

    bool refuseMarkupWeNeverWrite()
    {
        if (startsWith("<?"))
            return fail(
                "damaged: its settings text holds a processing instruction (\"<?\"), which the plug-in "
                "never writes");
        if (startsWith("<!DOCTYPE"))
            return fail("damaged: its settings text declares a document type (\"<!DOCTYPE\"), which the "
                        "plug-in never writes");
        if (startsWith("<![CDATA["))
            return fail("damaged: its settings text holds a CDATA section, which the plug-in never writes");
        if (startsWith("<!") && !startsWith("<!--"))
            return fail("damaged: its settings text holds a markup declaration (\"<!\"), which the plug-in "
                        "never writes");
        return true;
    }

    bool readComment()
    {
        position += 4; // "<!--"
        while (!startsWith("-->"))
        {
            if (atEnd())
                return fail("damaged: its settings text ends inside a comment");
            if (!readCharacter())
                return false;
        }
        position += 3;
        return true;
    }

    // White space and comments before and after the root element.
    void skipOutsideRoot()
    {
        while (problem.isEmpty() && !atEnd())
        {
            if (skipSpace())
                continue;
            if (!refuseMarkupWeNeverWrite())
                return;
            if (!startsWith("<!--") || !readComment())
                return;
        }
    }

    // "<?xml version="1.0" encoding="UTF-8"?>": only these pseudo-attributes and standalone, as
    // the plug-in and other writers of XML put them.
    bool readDeclaration()
    {
        position += 5;
        for (;;)
        {
            const bool spaced = skipSpace();
            if (startsWith("?>"))
            {
                position += 2;
                return true;
            }
            const auto name = readName();
            if (!spaced || !(name == "version" || name == "encoding" || name == "standalone"))
                return fail("damaged: its settings text has an XML declaration that does not parse");
            skipSpace();
            if (peek() != '=')
                return fail("damaged: its settings text has an XML declaration that does not parse");
            ++position;
            skipSpace();
            const char quote = peek();
            if (quote != '"' && quote != '\'')
                return fail("damaged: its settings text has an XML declaration that does not parse");
            const auto valueStart = ++position;
            while (!atEnd() && (isNameChar(text[position])))
                ++position;
            const auto value = text.substr(valueStart, position - valueStart);
            if (peek() != quote)
                return fail("damaged: its settings text has an XML declaration that does not parse");
            ++position;
            const bool supported = name == "version"    ? value == "1.0"
                                   : name == "encoding" ? value == "UTF-8" || value == "utf-8"
                                                        : value == "yes" || value == "no";
            if (!supported)
                return fail("damaged: its settings text declares XML other than version 1.0 in UTF-8");
        }
    }

    // "&lt;" and the four other predefined entities, or "&#60;" and "&#x3C;" naming a character
    // XML allows. The framework's reader steps past the end of a reference cut off by the end of
    // the text, and expands any other entity from a document type.
    bool readReference()
    {
        ++position; // '&'
        if (peek() != '#')
        {
            constexpr std::pair<std::string_view, char> entities[] = {
                {"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};
            for (const auto& [entity, character] : entities)
                if (startsWith(entity))
                {
                    position += entity.size();
                    lastCharacter = static_cast<uint32_t>(character);
                    return true;
                }
            return fail("damaged: its settings text refers to an entity other than the five XML predefines");
        }

        ++position;
        const bool hexadecimal = peek() == 'x';
        position += hexadecimal ? 1 : 0;
        // The framework reads at most 8 hexadecimal or 12 decimal digits.
        const size_t maximumDigits = hexadecimal ? 8 : 12;
        uint64_t code = 0;
        size_t digits = 0;
        for (; !atEnd() && peek() != ';'; ++position, ++digits)
        {
            const int digit =
                hexadecimal ? hexValue(peek()) : (peek() >= '0' && peek() <= '9' ? peek() - '0' : -1);
            if (digit < 0 || digits == maximumDigits)
                return fail("damaged: its settings text holds a malformed character reference");
            code = code * (hexadecimal ? 16u : 10u) + static_cast<uint64_t>(digit);
        }
        if (atEnd())
            return fail("damaged: its settings text ends inside a character reference");
        if (digits == 0)
            return fail("damaged: its settings text holds a malformed character reference");
        if (code > 0x10FFFF || !isXmlCharacter(static_cast<uint32_t>(code)))
            return fail("damaged: its settings text refers to a character XML does not allow");
        ++position; // ';'
        lastCharacter = static_cast<uint32_t>(code);
        return true;
    }

    // The value as the framework's writer would put it down again: its length in valueLength, and
    // its characters in decoded when asked for.
    bool readAttributeValue(std::string_view element, size_t& valueLength, ShortAsciiText* decoded)
    {
        const char quote = peek();
        if (quote != '"' && quote != '\'')
            return fail("damaged: an attribute of " + quotedName(element) + " has no quoted value");
        ++position;
        valueLength = 0;
        for (;;)
        {
            if (atEnd())
                return fail("damaged: its settings text ends inside an attribute value");
            const char c = peek();
            if (c == quote)
            {
                ++position;
                return true;
            }
            if (c == '<')
                return fail("damaged: an attribute value of " + quotedName(element) + " holds a \"<\"");
            if (!(c == '&' ? readReference() : readCharacter()))
                return false;
            valueLength += writtenLength(lastCharacter);
            if (decoded != nullptr)
                decoded->add(lastCharacter);
        }
    }

    bool readStartTag()
    {
        if (depth == StateTextLimits::maximumDepth)
            return fail("damaged: its settings text nests elements more than " +
                        juce::String(StateTextLimits::maximumDepth) + " deep");
        if (++elements > StateTextLimits::maximumElements)
            return fail("damaged: its settings text holds more than " +
                        juce::String(StateTextLimits::maximumElements) + " elements");

        // Only the root's children can be parameter nodes, which a restore rewrites.
        const bool childOfRoot = depth == 1;
        ++position; // '<'
        const auto name = readMarkupName();
        if (!name.has_value())
            return false;
        if (name->empty())
            return fail("damaged: its settings text holds a tag without a valid name");
        if (depth == 0)
            rootName = *name;
        countAsChildOfTheOpenElement();
        resavedLength += writtenElementLength(name->size());

        std::array<std::string_view, StateTextLimits::maximumAttributes> attributes;
        size_t numAttributes = 0;
        ShortAsciiText id;
        std::optional<size_t> valueLength;
        for (;;)
        {
            const bool spaced = skipSpace();
            if (startsWith("/>") || peek() == '>')
            {
                const bool empty = peek() == '/';
                position += empty ? 2 : 1;
                if (!empty)
                {
                    openElements[static_cast<size_t>(depth)] = *name;
                    openElementHasChildren[static_cast<size_t>(depth++)] = false;
                }
                return finishStartTag(*name, numAttributes,
                                      childOfRoot ? parameterNamed(id.text()) : std::nullopt, valueLength);
            }
            if (atEnd())
                return fail("damaged: its settings text ends inside the tag " + quotedName(*name));

            const auto attribute = readMarkupName();
            if (!attribute.has_value())
                return false;
            if (!spaced || attribute->empty())
                return fail("damaged: the tag " + quotedName(*name) + " does not parse");
            // At most maximumAttributes names to compare with: linear in the text overall.
            for (size_t i = 0; i < numAttributes; ++i)
                if (attributes[i] == *attribute)
                    return fail("damaged: an element " + quotedName(*name) + " repeats its attribute \"" +
                                juce::String(std::string(*attribute)) + "\"");
            if (numAttributes == attributes.size())
                return fail(tooManyAttributes(*name));
            attributes[numAttributes++] = *attribute;

            skipSpace();
            if (peek() != '=')
                return fail("damaged: an attribute of " + quotedName(*name) + " has no value");
            ++position;
            skipSpace();
            size_t length = 0;
            const bool isId = *attribute == parameterIdAttribute;
            if (!readAttributeValue(*name, length, isId ? &id : nullptr))
                return false;
            if (*attribute == parameterValueAttribute)
                valueLength = length; // counted once the tag tells whether it is a parameter's
            else
                resavedLength += writtenAttributeLength(attribute->size(), length);
        }
    }

    // The first child element of an element makes the writer close it with a tag of its own.
    void countAsChildOfTheOpenElement() noexcept
    {
        if (depth == 0 || openElementHasChildren[static_cast<size_t>(depth - 1)])
            return;
        openElementHasChildren[static_cast<size_t>(depth - 1)] = true;
        resavedLength += writtenClosingTagLength(openElements[static_cast<size_t>(depth - 1)].size());
    }

    juce::String tooManyAttributes(std::string_view name) const
    {
        return "damaged: an element " + quotedName(name) + " has more than " +
               juce::String(StateTextLimits::maximumAttributes) + " attributes";
    }

    // A parameter's node gets a number as its value when it is restored, and gains a value where it
    // had none; any other value is written again as it came.
    bool finishStartTag(std::string_view name, size_t numAttributes, std::optional<size_t> parameter,
                        std::optional<size_t> valueLength)
    {
        if (parameter.has_value())
        {
            parametersNamed.set(*parameter);
            if (!valueLength.has_value() && numAttributes == StateTextLimits::maximumAttributes)
                return fail(tooManyAttributes(name) + " once a restore gives it a \"" +
                            parameterValueAttribute + "\"");
            resavedLength += writtenParameterValueLength();
        }
        else if (valueLength.has_value())
        {
            resavedLength += writtenAttributeLength(lengthOf(parameterValueAttribute), *valueLength);
        }
        return checkResavedLength();
    }

    // What the plug-in writes again after restoring must pass this gate again, so the limits hold
    // for that too. Markup is counted byte for byte as the writer puts it down, a parameter's value
    // at the longest number it can be; comments, spacing and text are not written again.
    bool checkResavedLength()
    {
        if (resavedLength <= StateTextLimits::maximumBytes)
            return true;
        return fail("damaged: the plug-in would write its settings text back in more than the " +
                    juce::String(StateTextLimits::maximumBytes >> 20) +
                    " MiB a state can hold (characters such as \">\" and any beyond ASCII are written "
                    "as references)");
    }

    // The nodes a restore adds for parameters the text does not name, written by every later save.
    void countNodesARestoreAdds()
    {
        const auto& definitions = parameterDefinitions();
        int added = 0;
        for (size_t index = 0; index < definitions.size(); ++index)
            if (!parametersNamed.test(index))
            {
                ++added;
                resavedLength += writtenAddedNodeLength(definitions[index]);
            }
        // The root is open no more: its first child element is counted here if the restore adds it.
        if (added > 0 && !openElementHasChildren[0])
            resavedLength += writtenClosingTagLength(rootName.size());
        if (elements + added > StateTextLimits::maximumElements)
        {
            fail("damaged: its settings text holds more than " +
                 juce::String(StateTextLimits::maximumElements) + " elements once a restore adds the " +
                 juce::String(added) + " of the parameters it lacks");
            return;
        }
        checkResavedLength();
    }

    bool readEndTag()
    {
        position += 2; // "</"
        const auto name = readMarkupName();
        if (!name.has_value())
            return false;
        skipSpace();
        if (peek() != '>' || *name != openElements[static_cast<size_t>(depth - 1)])
            return fail("damaged: its settings text closes a tag that is not open (" +
                        quotedName(openElements[static_cast<size_t>(depth - 1)]) + " is)");
        ++position;
        --depth;
        return true;
    }

    // The root element and everything inside it, without recursion: one step per iteration.
    bool readRootElement()
    {
        if (!readStartTag())
            return false;
        while (depth > 0)
        {
            if (atEnd())
                return fail("damaged: its settings text ends before " +
                            quotedName(openElements[static_cast<size_t>(depth - 1)]) + " is closed");

            bool stepped = false;
            if (startsWith("</"))
                stepped = readEndTag();
            else if (startsWith("<!--"))
                stepped = readComment();
            else if (peek() == '<')
                stepped = refuseMarkupWeNeverWrite() && readStartTag();
            else if (peek() == '&')
                stepped = readReference();
            else
                stepped = readCharacter();
            if (!stepped)
                return false;
        }
        return true;
    }

    std::string_view text;
    size_t position = 0;
    // The character readCharacter or readReference took last.
    uint32_t lastCharacter = 0;
    // What the plug-in writes after restoring the text, its parameters' values counted at their
    // longest: never less than it writes.
    size_t resavedLength = writtenDeclaration.size();
    std::bitset<numParameters> parametersNamed;
    std::array<std::string_view, StateTextLimits::maximumDepth> openElements;
    // Whether each open element holds a child element yet; the root's entry outlives its closing.
    std::array<bool, StateTextLimits::maximumDepth> openElementHasChildren{};
    std::string_view rootName;
    int depth = 0;
    int elements = 0;
    juce::String problem;
};
} // namespace

juce::String findStateTextFault(std::string_view text)
{
    return StateTextScanner(text).scan();
}
} // namespace corvath
