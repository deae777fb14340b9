#include "app/TerminalProgress.h"

#include "common/Messages.h"
#include "posix/Terminal.h"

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

// The end of a name says most (its last letters and extension), so a long one loses its start.
juce::String fitted(const juce::String& name, int room)
{
    if (name.length() <= room)
        return name;
    return room > 3 ? "..." + name.getLastCharacters(room - 3) : juce::String();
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
    const int nameRoom = currentName.isEmpty() ? 0 : std::min(currentName.length(), minNameRoom) + 2;
    const int barWidth = std::min(maxBarWidth, room - used - 3 - nameRoom);
    juce::String bar;
    if (barWidth >= minBarWidth)
    {
        const int filled = juce::roundToInt(fraction * barWidth);
        bar = "[" + juce::String::repeatedString("#", filled) +
              juce::String::repeatedString("-", barWidth - filled) + "] ";
        used += bar.length();
    }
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
                            : juce::String::repeatedString(" ", std::max(0, drawnLength - line.length()));
    std::fputs(("\r" + line + ending).toRawUTF8(), stderr);
    std::fflush(stderr);
    drawnLength = line.length();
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
