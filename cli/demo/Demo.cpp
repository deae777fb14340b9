#include "demo/Demo.h"

#include "audio/OutputAudioFile.h"
#include "demo/DemoSynth.h"
#include "posix/StandardStreams.h"
#include "render/FileRenderer.h"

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
    juce::WavAudioFormat wav;
    OutputAudioFile output(file, wav, demoSampleRate, loop.getNumChannels(), juce::AudioChannelSet::stereo(),
                           OutputEncoding{SampleFormat::int24, std::nullopt});
    output.write(loop, loop.getNumSamples());
    output.commit(true);
}

void createFolder(const juce::File& folder)
{
    if (folder.existsAsFile())
        throw processingFailure("cannot write the demo into " + quoted(folder) + ": it is a file");
    if (const auto result = folder.createDirectory(); result.failed())
        throw processingFailure("cannot create " + quoted(folder) + ": " + result.getErrorMessage());
}

void printLine(const juce::String& line)
{
    printText(stdout, line + "\n");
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
    createFolder(folder);

    const RenderJob job{folder.getChildFile(dryName), folder.getChildFile(shapedName),
                        folder.getChildFile(plotName)};
    writeDryLoop(job.input);

    auto options = commandLine.options;
    if (!options.settings.preset)
        options.settings = options.settings.over(demoSettings()); // a preset given replaces them all
    options.replaceExisting = true;                               // the demo's own files, from an earlier run
    AudioFileFormats formats;
    const auto summary = renderFile(job, options, formats);

    printLine("settings: " + describeSettings(options.settings));
    printLine(summaryLine(summary));
    printLine("");
    printLine("The demo wrote:");
    const std::pair<juce::File, const char*> written[] = {
        {job.input, "a synthesized drum loop, as it went in"},
        {job.output, "the same loop through Corvath Transient Designer"},
        {*job.plot, "the two waveforms and the gain applied, as a picture"},
    };
    int width = 0;
    for (const auto& [file, what] : written)
        width = std::max(width, file.getFullPathName().length());
    for (const auto& [file, what] : written)
        printLine("  " + file.getFullPathName().paddedRight(' ', width) + "   " + what);
    return ExitStatus::success;
}
} // namespace corvath::cli
