#include "settings/Automation.h"

#include "NumberText.h"
#include "common/CliError.h"
#include "posix/BoundedRead.h"
#include "settings/ParameterSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace corvath::cli
{
namespace
{
// Seconds as a plain decimal: digits with at most one point, no sign or exponent, so that
// a time can never be negative, infinite or read differently by another tool.
bool isPlainDecimal(const juce::String& text)
{
    return text.containsOnly("0123456789.") && text.containsAnyOf("0123456789") &&
           text.indexOfChar('.') == text.lastIndexOfChar('.');
}

juce::String parameterIds()
{
    juce::StringArray ids;
    for (const auto& definition : parameterDefinitions())
        ids.add(definition.id);
    return ids.joinIntoString(", ");
}

// The position of a parameter in host order, which is how the renderer's settings hold them.
size_t hostIndexOf(const ParameterDefinition& definition)
{
    return static_cast<size_t>(&definition - parameterDefinitions().data());
}

AutomationMove parseMove(const juce::StringArray& fields, const AutomationMove* previous)
{
    if (fields.size() != 3)
        throw usageError("expected TIME PARAMETER VALUE, found " + juce::String(fields.size()) +
                         (fields.size() == 1 ? " field" : " fields"));

    const auto& time = fields[0];
    if (!isPlainDecimal(time))
        throw usageError("time '" + time + "' is not a plain number of seconds (like 1.25)");

    AutomationMove move;
    move.seconds = readLeadingNumber(time);
    if (previous != nullptr && move.seconds < previous->seconds)
        throw usageError("time " + time + " comes before the previous line's; times must not decrease");

    const auto* definition = findParameterDefinition(fields[1]);
    if (definition == nullptr)
        throw usageError("'" + fields[1] + "' is not a parameter (expected one of " + parameterIds() + ")");
    move.parameterIndex = hostIndexOf(*definition);
    // The same reading, range and (when set) snapping as the parameter's option.
    move.value = parseParameterValue(*definition, fields[2]);
    return move;
}
} // namespace

juce::int64 Automation::targetSample(const AutomationMove& move, double sampleRate)
{
    const double index = std::floor(move.seconds * sampleRate + 0.5);
    // Compared as a double first: converting an index beyond the 64-bit range is undefined,
    // and any such time lies past the end of every file.
    constexpr double firstBeyondTheRange = 9223372036854775808.0; // 2^63
    if (!(index < firstBeyondTheRange))
        return std::numeric_limits<juce::int64>::max();
    return static_cast<juce::int64>(index);
}

int Automation::numUnreachedMoves(double sampleRate, juce::int64 lengthInFrames, int blockSize) const
{
    const auto lastBlockStart = lengthInFrames > 0 ? (lengthInFrames - 1) / blockSize * blockSize : -1;
    int unreached = 0;
    for (const auto& move : moves)
        unreached += targetSample(move, sampleRate) > lastBlockStart ? 1 : 0;
    return unreached;
}

Automation parseAutomation(const juce::String& text, const juce::String& quotedName)
{
    Automation automation;
    juce::StringArray lines;
    lines.addLines(text);
    for (int lineIndex = 0; lineIndex < lines.size(); ++lineIndex)
    {
        const auto content = lines[lineIndex].upToFirstOccurrenceOf("#", false, false);
        juce::StringArray fields;
        fields.addTokens(content, " \t\r", "");
        fields.removeEmptyStrings();
        if (fields.isEmpty())
            continue;

        try
        {
            const auto* previous = automation.moves.empty() ? nullptr : &automation.moves.back();
            automation.moves.push_back(parseMove(fields, previous));
        }
        catch (const CliError& error)
        {
            throw usageError(quotedName + " line " + juce::String(lineIndex + 1) + ": " + error.message());
        }
    }
    return automation;
}

Automation loadAutomation(const juce::File& file)
{
    const auto bytes = readUpTo(file, largestAutomationBytes,
                                juce::String(static_cast<int>(largestAutomationBytes >> 20)) + " MiB",
                                "cannot read automation " + quoted(file));
    // A zero byte would end the text early, and the moves after it would silently vanish.
    if (const auto zero = bytes.find('\0'); zero != std::string::npos)
    {
        const auto line =
            std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(zero), '\n') + 1;
        throw usageError(quoted(file) + " line " + juce::String(line) +
                         ": a zero byte; an automation file is text");
    }
    // An editor may start the text with a byte-order mark, which is no part of the first line.
    constexpr std::string_view byteOrderMark = "\xef\xbb\xbf";
    const auto start = bytes.compare(0, byteOrderMark.size(), byteOrderMark) == 0 ? byteOrderMark.size() : 0;
    return parseAutomation(
        juce::String::fromUTF8(bytes.data() + start, static_cast<int>(bytes.size() - start)), quoted(file));
}
} // namespace corvath::cli
