#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace corvath::cli
{
/**
    A progress bar on stderr for work long enough to wait for. It stays silent unless
    stderr is a terminal (a log file gets no carriage returns), and appears only once the
    work has run for a moment. It fits the terminal's width, so that each redraw replaces the
    line, and is cleared when the run ends. Lines printed through it appear above the bar.
*/
class TerminalProgress
{
public:
    TerminalProgress(juce::int64 totalFrames, int totalFiles, bool enabled);
    ~TerminalProgress();

    /** Whether a bar can be shown here at all: stderr is a terminal. */
    static bool terminalAvailable();

    /** The file now being rendered, named at the end of the line. */
    void fileStarted(const juce::String& name);

    void addFrames(juce::int64 frames);
    void fileFinished();

    /** Prints a whole line on the stream, clearing the bar first so the two never mix. */
    void printLine(std::FILE* stream, const juce::String& line);

private:
    void redraw();
    void clear();

    const juce::int64 total;
    const int files;
    const bool active;
    const bool takesEscapes; // false on a dumb terminal: carriage returns and spaces only
    const juce::uint32 startTime;
    std::atomic<juce::int64> framesDone{0};
    std::atomic<int> filesDone{0};
    std::mutex output;
    juce::uint32 lastDrawn = 0;
    int drawnLength = 0; // columns of the line on screen; 0 when none is
    juce::String currentName;
};
} // namespace corvath::cli
