#include "app/TerminalProgress.h"

#include "common/Messages.h"
#include "posix/Terminal.h"

#include <algorithm>
#include <iterator>

namespace corvath::cli
{
namespace
{
constexpr juce::uint32 delayBeforeShowingMs = 500;
constexpr juce::uint32 redrawIntervalMs = 100;
constexpr int maxBarWidth = 32;
constexpr int minBarWidth = 8;
constexpr int assumedColumns = 80;
constexpr int minNameRoom = 10; // "...ake.wav"

juce::String durationText(double seconds)
{
    const int whole = juce::roundToInt(seconds);
    const auto twoDigits = [](int value) { return juce::String(value).paddedLeft('0', 2); };
    if (whole >= 3600)
        return juce::String(whole / 3600) + ":" + twoDigits(whole / 60 % 60) + ":" + twoDigits(whole % 60);
    return juce::String(whole / 60) + ":" + twoDigits(whole % 60);
}

// The columns a character takes on a terminal, as wcwidth counts them without needing the
// locale: none for combining marks and zero-width characters, two for the wide characters of
// East Asian scripts and for emoji, one for the rest.
int columnsOf(juce::juce_wchar character)
{
    struct Range
    {
        juce::juce_wchar first, last;
    };
    static constexpr Range zeroWidth[] = {
        {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
        {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
        {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF},
    };
    static constexpr Range wide[] = {
        {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF}, {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
        {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
        {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF},
        {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
    };
    const auto within = [character](const auto& ranges)
    {
        return std::any_of(std::begin(ranges), std::end(ranges),
                           [character](const Range& range)
                           { return character >= range.first && character <= range.last; });
    };
    return within(zeroWidth) ? 0 : within(wide) ? 2 : 1;
}

int columnsOf(const juce::String& text)
{
    int columns = 0;
    for (auto pointer = text.getCharPointer(); !pointer.isEmpty();)
        columns += columnsOf(pointer.getAndAdvance());
    return columns;
}

// The end of a name says most (its last letters and extension), so a long one loses its start:
// whole characters, as many as fit the columns after the "...".
juce::String fitted(const juce::String& name, int room)
{
    if (columnsOf(name) <= room)
        return name;
    if (room <= 3)
        return {};
    int start = name.length();
    for (int used = 0; start > 0;)
    {
        const int next = used + columnsOf(name[start - 1]);
        if (next > room - 3)
            break;
        used = next;
        --start;
    }
    return "..." + name.substring(start);
}

/** What the bar shows, from the most to the least needed: the percentage, the time left, the
    files done, the bar itself and the current file's name, as many as the width holds. */
juce::String progressLine(double fraction, const juce::String& filesDone, const juce::String& timeLeft,
                          const juce::String& currentName, int columns)
{
    // Never the last column: a line that fills it wraps on many terminals, and every redraw would
    // then start a new line.
    const int room = (columns > 0 ? columns : assumedColumns) - 1;
    const auto percent = juce::String(juce::roundToInt(fraction * 100.0)).paddedLeft(' ', 3) + "%";
    int used = percent.length();
    const auto ifRoom = [&](const juce::String& part)
    {
        if (part.isEmpty() || used + part.length() > room)
            return juce::String();
        used += part.length();
        return part;
    };
    const auto left = ifRoom(timeLeft.isEmpty() ? juce::String() : "  " + timeLeft + " left");
    const auto files = ifRoom(filesDone.isEmpty() ? juce::String() : "  " + filesDone + " files");
    // The bar leaves room for at least the end of the file's name.
    const int nameRoom = currentName.isEmpty() ? 0 : std::min(columnsOf(currentName), minNameRoom) + 2;
    const int barWidth = std::min(maxBarWidth, room - used - 3 - nameRoom);
    juce::String bar;
    if (barWidth >= minBarWidth)
    {
        const int filled = juce::roundToInt(fraction * barWidth);
        bar = "[" + juce::String::repeatedString("#", filled) +
              juce::String::repeatedString("-", barWidth - filled) + "] ";
        used += bar.length();
    }
    // The name is fitted by its columns; the rest is ASCII, one column a character, and is cut
    // only on a terminal too narrow for the percentage.
    const auto name = fitted(currentName, room - used - 2);
    return (bar + percent + files + left + (name.isEmpty() ? juce::String() : "  " + name))
        .substring(0, room);
}
} // namespace

TerminalProgress::TerminalProgress(juce::int64 totalFrames, int totalFiles, bool enabled)
    : total(std::max<juce::int64>(totalFrames, 1)), files(totalFiles), active(enabled),
      takesEscapes(terminalTakesEscapes()), startTime(juce::Time::getMillisecondCounter())
{
}

TerminalProgress::~TerminalProgress()
{
    const std::lock_guard<std::mutex> lock(output);
    clear();
}

bool TerminalProgress::terminalAvailable()
{
    return standardErrorIsATerminal();
}

void TerminalProgress::fileStarted(const juce::String& name)
{
    if (!active)
        return;
    const std::lock_guard<std::mutex> lock(output);
    currentName = name;
}

void TerminalProgress::addFrames(juce::int64 frames)
{
    framesDone += frames;
    redraw();
}

void TerminalProgress::fileFinished()
{
    // After the last file its summary is the last word: a bar drawn below it would stay there.
    if (++filesDone < files)
        redraw();
}

void TerminalProgress::printLine(std::FILE* stream, const juce::String& line)
{
    const std::lock_guard<std::mutex> lock(output);
    clear();
    corvath::cli::printLine(stream, line);
}

void TerminalProgress::redraw()
{
    if (!active)
        return;

    // Workers only draw when nobody else is: a missed frame of the bar costs nothing.
    std::unique_lock<std::mutex> lock(output, std::try_to_lock);
    if (!lock.owns_lock())
        return;

    const auto now = juce::Time::getMillisecondCounter();
    const auto elapsed = now - startTime;
    if (elapsed < delayBeforeShowingMs || now - lastDrawn < redrawIntervalMs)
        return;
    lastDrawn = now;

    const double fraction =
        juce::jlimit(0.0, 1.0, static_cast<double>(framesDone.load()) / static_cast<double>(total));
    const auto filesText =
        files > 1 ? juce::String(filesDone.load()) + "/" + juce::String(files) : juce::String();
    const auto timeLeft =
        fraction > 0.02 ? durationText(elapsed / 1000.0 * (1.0 - fraction) / fraction) : juce::String();
    const auto line = progressLine(fraction, filesText, timeLeft, currentName, standardErrorColumns());

    // A dumb terminal knows no escapes: the rest of a longer earlier line is covered with spaces.
    const auto ending = takesEscapes
                            ? juce::String("\x1b[K")
                            : juce::String::repeatedString(" ", std::max(0, drawnLength - columnsOf(line)));
    std::fputs(("\r" + line + ending).toRawUTF8(), stderr);
    std::fflush(stderr);
    drawnLength = columnsOf(line);
}

void TerminalProgress::clear()
{
    if (drawnLength == 0)
        return;
    const auto blank = takesEscapes ? juce::String("\r\x1b[K")
                                    : "\r" + juce::String::repeatedString(" ", drawnLength) + "\r";
    std::fputs(blank.toRawUTF8(), stderr);
    std::fflush(stderr);
    drawnLength = 0;
}
} // namespace corvath::cli
