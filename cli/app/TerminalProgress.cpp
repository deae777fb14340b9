#include "app/TerminalProgress.h"

#include "common/Messages.h"
#include "posix/Terminal.h"

namespace corvath::cli
{
namespace
{
constexpr juce::uint32 delayBeforeShowingMs = 500;
constexpr juce::uint32 redrawIntervalMs = 100;
constexpr int barWidth = 32;

juce::String remainingTime(double seconds)
{
    const int whole = juce::roundToInt(seconds);
    return juce::String(whole / 60) + ":" + juce::String(whole % 60).paddedLeft('0', 2);
}
} // namespace

TerminalProgress::TerminalProgress(juce::int64 totalFrames, int totalFiles, bool enabled)
    : total(std::max<juce::int64>(totalFrames, 1)), files(totalFiles), active(enabled),
      startTime(juce::Time::getMillisecondCounter())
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

void TerminalProgress::addFrames(juce::int64 frames)
{
    framesDone += frames;
    redraw();
}

void TerminalProgress::fileFinished()
{
    ++filesDone;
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
    const int filled = juce::roundToInt(fraction * barWidth);
    auto text = "\r[" + juce::String::repeatedString("#", filled) +
                juce::String::repeatedString("-", barWidth - filled) + "] " +
                juce::String(juce::roundToInt(fraction * 100.0)).paddedLeft(' ', 3) + "%";
    if (files > 1)
        text << "  " << filesDone.load() << "/" << files << " files";
    if (fraction > 0.02)
        text << "  " << remainingTime(elapsed / 1000.0 * (1.0 - fraction) / fraction) << " left";

    std::fputs((text + "\x1b[K").toRawUTF8(), stderr);
    std::fflush(stderr);
    visible = true;
}

void TerminalProgress::clear()
{
    if (!visible)
        return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    visible = false;
}
} // namespace corvath::cli
