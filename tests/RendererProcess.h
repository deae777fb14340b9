#pragma once

#include "SanitizerBuild.h"

#include <JuceHeader.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace corvath::test
{
/** How long one run of the renderer may take in a test before it counts as hung and is killed.
    Every run in the tests takes well under a second in a release build; sanitizer builds are
    several times slower, and a hang must still end in a failure that names its test. */
constexpr auto rendererHangLimit = std::chrono::seconds(60);

/** What a run of the built renderer did. */
struct RendererRun
{
    bool finished = false; // false: still running at the hang limit, then killed
    bool crashed = false;  // ended by a signal
    int signal = 0;        // that signal
    int exitStatus = -1;   // -1 when it did not exit by itself
    std::string out;
    std::string err;
};

/** How the renderer's standard streams are connected beyond the defaults (output and errors to files). */
struct RendererStreams
{
    std::optional<juce::File> pipeIntoInput = {}; // fed through a real pipe, as a shell pipeline does
    bool closeOutputAtOnce = false;               // standard output is a pipe whose reader has gone
    std::optional<std::string> outputTo = {};     // standard output opened on this path (/dev/full)
    bool stallInput = false;                      // standard input is a pipe that stays open and empty
    bool stallOutput = false;                     // standard output is a pipe that nobody reads
    int signalWhenBlocked = 0;                    // sent once the program waits on the stalled stream
    std::vector<std::string> environment = {};    // "NAME=value", added to the test's own
};

/** Runs the built renderer as users and scripts run it: its own process, without a display (it
    must not need one), standard input empty unless fed, killed at the hang limit. */
RendererRun runRenderer(const juce::StringArray& arguments, const RendererStreams& streams = {});

/** The same for any program, with arguments as bytes (a file name need not be UTF-8). */
RendererRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                       const RendererStreams& streams = {});

/** A new, empty folder under the system's temporary folder that no other test process can
    share: ctest runs test programs side by side, and a folder of a fixed name would be
    emptied by one while another still writes into it. */
juce::File createPrivateScratchFolder(const juce::String& prefix);
} // namespace corvath::test
