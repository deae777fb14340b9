#include "common/FileNames.h"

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
        if (length == 0)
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

std::string systemPath(const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (!hasStandIns(path))
        return path.toStdString();

    std::string bytes;
    for (auto pointer = path.getCharPointer(); !pointer.isEmpty();)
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
