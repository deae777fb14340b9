#pragma once

#include "audio/SampleFormat.h"
#include "common/DisplayPath.h"
#include "settings/Automation.h"
#include "settings/ParameterSettings.h"

#include <JuceHeader.h>

#include <memory>
#include <optional>

namespace corvath::cli
{
/** How every file of a run is rendered. */
struct RenderOptions
{
    ParameterSettings settings;
    std::optional<SampleFormat> sampleFormat; // empty: the input's own depth
    std::optional<int> vorbisQuality;         // --quality, for lossy output (Ogg Vorbis, Opus, MP3)
    std::optional<double> normalizeTarget;    // --normalize: the peak in dBFS
    std::shared_ptr<const Automation> automation;
    int blockSize = 512;
    bool multiMono = false;
    bool replaceExisting = false;
};

/** One file to render: where from, where to, and where its picture goes if anywhere. */
struct RenderJob
{
    juce::File input; // for standard input, the copy of what came through it
    juce::File output;
    std::optional<juce::File> plot;
    bool inputIsStandardInput = false;
    bool outputIsStandardOutput = false;
    bool inputIsStreamed = false;                // standard input read once, block by block, as it arrives
    std::optional<juce::String> unreadable = {}; // why a pipe named as the input could not be read
    juce::String inputArgument = {};             // the input as typed on the command line
};

/** The input as the user named it: its path, or "-" for standard input. */
inline juce::String shownInput(const RenderJob& job)
{
    return job.inputIsStandardInput ? juce::String("-") : displayPath(job.input);
}

/** The output as the user named it: its path, or "-" for standard output. */
inline juce::String shownOutput(const RenderJob& job)
{
    return job.outputIsStandardOutput ? juce::String("-") : displayPath(job.output);
}

/** The input as messages name it: quoted, or "standard input". */
inline juce::String quotedInput(const RenderJob& job)
{
    return job.inputIsStandardInput ? juce::String("standard input") : quoted(job.input);
}
} // namespace corvath::cli
