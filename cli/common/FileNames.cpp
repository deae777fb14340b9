#include "common/FileNames.h"

#include <filesystem>
#include <map>
#include <mutex>

namespace corvath::cli
{
namespace
{
// The private-use characters that stand in for the bytes 0x80..0xFF.
constexpr juce::juce_wchar firstStandIn = 0xF780;
constexpr juce::juce_wchar lastStandIn = firstStandIn + 0x7F;

bool isStandIn(juce::juce_wchar character)
{
    return character >= firstStandIn && character <= lastStandIn;
}

// The number of bytes of the well-formed UTF-8 sequence at the start of the text, or 0.
size_t utf8SequenceLength(const unsigned char* text)
{
    const unsigned char lead = text[0];
    const auto continues = [&](size_t i) { return (text[i] & 0xC0) == 0x80; };
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return continues(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF)
    {
        // Neither overlong forms nor UTF-16 surrogates.
        const bool secondInRange = (lead != 0xE0 || text[1] >= 0xA0) && (lead != 0xED || text[1] < 0xA0);
        return continues(1) && secondInRange && continues(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4)
    {
        const bool secondInRange = (lead != 0xF0 || text[1] >= 0x90) && (lead != 0xF4 || text[1] < 0x90);
        return continues(1) && secondInRange && continues(2) && continues(3) ? 4 : 0;
    }
    return 0;
}

bool isStandInSequence(const unsigned char* text, size_t length)
{
    return length == 3 &&
           isStandIn(juce::CharPointer_UTF8(reinterpret_cast<const char*>(text)).getAndAdvance());
}

// Names of files reached through another name (their descriptor's in /proc), by that name.
struct OpenedNames
{
    std::mutex mutex;
    std::map<juce::String, juce::File> byProcName;
};

OpenedNames& openedNames()
{
    static OpenedNames names;
    return names;
}

bool hasStandIns(const juce::String& text)
{
    for (auto pointer = text.getCharPointer(); !pointer.isEmpty();)
        if (isStandIn(pointer.getAndAdvance()))
            return true;
    return false;
}
} // namespace

juce::File childFile(const juce::File& folder, const juce::String& name)
{
    return folder.getChildFile(name.startsWithChar('~') ? "./" + name : name);
}

juce::String argumentText(const char* bytes)
{
    const auto* text = reinterpret_cast<const unsigned char*>(bytes);
    juce::String result;
    for (size_t i = 0; text[i] != 0;)
    {
        const auto length = utf8SequenceLength(text + i);
        // A byte that is not UTF-8 is stood in for; so is each byte of a stand-in character
        // named in UTF-8 (shown as replacement characters too), so that every stand-in means one byte
        // and the system gets back the bytes it was given.
        if (length == 0 || isStandInSequence(text + i, length))
        {
            result += juce::String::charToString(firstStandIn + (text[i] - 0x80u));
            ++i;
            continue;
        }
        result += juce::String::fromUTF8(bytes + i, static_cast<int>(length));
        i += length;
    }
    return result;
}

namespace
{
// The bytes a text stands for: UTF-8, with each stand-in its byte.
std::string bytesOf(const juce::String& text)
{
    if (!hasStandIns(text))
        return text.toStdString();

    std::string bytes;
    for (auto pointer = text.getCharPointer(); !pointer.isEmpty();)
    {
        const auto character = pointer.getAndAdvance();
        if (isStandIn(character))
        {
            bytes += static_cast<char>(0x80 + (character - firstStandIn));
            continue;
        }
        char encoded[8] = {};
        juce::CharPointer_UTF8(encoded).write(character);
        bytes += encoded;
    }
    return bytes;
}
} // namespace

juce::File workingDirectory()
{
    std::error_code error;
    const auto path = std::filesystem::current_path(error);
    return error ? juce::File::getCurrentWorkingDirectory() : juce::File(argumentText(path.c_str()));
}

std::string systemPath(const juce::File& file)
{
    return bytesOf(file.getFullPathName());
}

bool needsSystemCalls(const juce::File& file)
{
    return hasStandIns(file.getFullPathName());
}

void rememberName(const juce::File& reachedAs, const juce::File& namedAs)
{
    auto& names = openedNames();
    const std::lock_guard<std::mutex> lock(names.mutex);
    names.byProcName[reachedAs.getFullPathName()] = namedAs;
}

juce::File namedFile(const juce::File& file)
{
    auto& names = openedNames();
    const std::lock_guard<std::mutex> lock(names.mutex);
    const auto found = names.byProcName.find(file.getFullPathName());
    return found != names.byProcName.end() ? found->second : file;
}

namespace
{
// C0 controls, DEL and the C1 controls: what a terminal acts on rather than shows.
bool isControl(juce::juce_wchar character)
{
    return character < 0x20 || (character >= 0x7F && character <= 0x9F);
}

// A control character as the shell's $'...' writes it: the C escapes it has, octal bytes for
// the rest.
juce::String escaped(juce::juce_wchar character)
{
    switch (character)
    {
        case '\a':
            return "\\a";
        case '\b':
            return "\\b";
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\v':
            return "\\v";
        case '\f':
            return "\\f";
        case '\r':
            return "\\r";
        default:
            break;
    }
    char bytes[8] = {};
    juce::CharPointer_UTF8(bytes).write(character);
    juce::String octal;
    for (const char* byte = bytes; *byte != 0; ++byte)
    {
        const auto value = static_cast<unsigned char>(*byte);
        octal << "\\" << (value >> 6) << ((value >> 3) & 7) << (value & 7);
    }
    return octal;
}
} // namespace

bool holdsControlCharacters(const juce::String& text)
{
    for (auto pointer = text.getCharPointer(); !pointer.isEmpty();)
        if (isControl(pointer.getAndAdvance()))
            return true;
    return false;
}

juce::String terminalText(const juce::String& text)
{
    const auto shown = shownText(text);
    if (!holdsControlCharacters(shown))
        return shown;
    // Runs of printable characters in '...' (a quote as '\''), runs of controls in $'...'.
    juce::String quotedForm;
    juce::String run;
    bool runIsControl = false;
    const auto endRun = [&]
    {
        if (run.isNotEmpty())
            quotedForm << (runIsControl ? "$'" + run + "'" : "'" + run.replace("'", "'\\''") + "'");
        run.clear();
    };
    for (auto pointer = shown.getCharPointer(); !pointer.isEmpty();)
    {
        const auto character = pointer.getAndAdvance();
        if (isControl(character) != runIsControl)
        {
            endRun();
            runIsControl = !runIsControl;
        }
        run << (runIsControl ? escaped(character) : juce::String::charToString(character));
    }
    endRun();
    return quotedForm;
}

juce::String quotedText(const juce::String& text)
{
    const auto shown = shownText(text);
    return holdsControlCharacters(shown) ? terminalText(shown) : "'" + shown + "'";
}

juce::String shownText(const juce::String& text)
{
    if (!hasStandIns(text))
        return text;
    juce::String shown;
    for (auto pointer = text.getCharPointer(); !pointer.isEmpty();)
    {
        const auto character = pointer.getAndAdvance();
        shown += juce::String::charToString(isStandIn(character) ? juce::juce_wchar(0xFFFD) : character);
    }
    return shown;
}
} // namespace corvath::cli
