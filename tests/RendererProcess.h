#pragma once

#include <JuceHeader.h>

#include <chrono>
#include <optional>
#include <string>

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
    int exitStatus = -1;   // -1 when it did not exit by itself
    std::string out;
    std::string err;
};

/** How the renderer's standard streams are connected beyond the defaults (output and errors to files). */
struct RendererStreams
{
    std::optional<juce::File> pipeIntoInput; // fed through a real pipe, as a shell pipeline does
    bool closeOutputAtOnce = false;          // standard output is a pipe whose reader has gone
};

/** Runs the built renderer as users and scripts run it: its own process, without a display (it
    must not need one), standard input empty unless fed, killed at the hang limit. */
RendererRun runRenderer(const juce::StringArray& arguments, const RendererStreams& streams = {});
} // namespace corvath::test
