/*
 * Runs the demo from start to finish. It synthesizes a drum loop and writes it as a 24-bit WAV
 * into the demo folder. It then renders that loop through renderFile into a shaped file and a
 * picture, and prints the settings and the render summary. Unless quiet is set, it also prints a
 * table of the three files. The three file names are fixed, so each run lands on the same paths,
 * which is why replaceExisting is forced on before rendering.
 */
#include "demo/Demo.h"

#include "app/OutputFolder.h"
#include "app/ReportLines.h"
#include "audio/OutputAudioFile.h"
#include "common/Messages.h"
#include "demo/DrumLoop.h"
#include "render/FileRenderer.h"

#include <algorithm>
#include <cstdio>

namespace corvath::cli
{
namespace
{
const juce::String dryName = "corvath-demo-dry.wav";
const juce::String shapedName = "corvath-demo-shaped.wav";
const juce::String plotName = "corvath-demo.png";

void writeDryLoop(const juce::File& file)
{
    auto loop = synthesizeDrumLoop();
    const AudioFileFormats formats;
    // The frame count is given before any audio is written, and the whole loop then goes in with a
    // single write of all its frames.
    OutputAudioFile output(file, formats.of(FormatKind::wav), demoSampleRate, loop.getNumChannels(),
                           OutputEncoding{SampleFormat::int24, std::nullopt, {}}, AudioMetadata{},
                           loop.getNumSamples());
    output.write(loop, loop.getNumSamples());
    output.commit(true);
}
} // namespace

ParameterSettings demoSettings()
{
    ParameterSettings settings;
    settings.values = {75.0f, 45.0f, 100.0f, 0.0f, 0.0f}; // punch, speed, release, input, output
    return settings;
}

ExitStatus runDemo(const CommandLine& commandLine)
{
    const auto& folder = commandLine.demoFolder;
    createOutputFolder(folder);

    const RenderJob job{folder.getChildFile(dryName), folder.getChildFile(shapedName),
                        folder.getChildFile(plotName)};
    writeDryLoop(job.input);

    auto options = commandLine.options;
    // The user's settings are laid over the demo's. When a preset is given, the demo's settings
    // are not used at all.
    if (!options.settings.preset)
        options.settings = options.settings.over(demoSettings()); // a preset given replaces them all
    options.replaceExisting = true;                               // the demo's own files, from an earlier run
    AudioFileFormats formats;
    const auto summary = renderFile(job, options, formats);

    printLine(stdout, "settings: " + describeSettings(options.settings));
    printLine(stdout, summaryLine(summary));
    // With quiet set, only the settings line and the summary line are printed.
    if (commandLine.quiet)
        return ExitStatus::success;
    printLine(stdout, "");
    printLine(stdout, "The demo wrote:");
    // job.plot can be dereferenced here because the job was built with a plot file above.
    const std::pair<juce::File, const char*> written[] = {
        {job.input, "a synthesized drum loop, as it went in"},
        {job.output, "the same loop through Corvath Transient Designer"},
        {*job.plot, "the two waveforms and the gain applied, as a picture"},
    };
    // Padding every path to the longest one lines the descriptions up in one column. For paths of
    // 30, 32 and 28 characters, all three are padded to 32.
    int width = 0;
    for (const auto& [file, what] : written)
        width = std::max(width, file.getFullPathName().length());
    for (const auto& [file, what] : written)
        printLine(stdout, "  " + file.getFullPathName().paddedRight(' ', width) + "   " + what);
    return ExitStatus::success;
}
} // namespace corvath::cli
