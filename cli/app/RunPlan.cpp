#include "app/RunPlan.h"

#include "audio/OutputEncoding.h"
#include "common/CliError.h"
#include "common/FileNames.h"

#include <filesystem>
#include <map>

namespace corvath::cli
{
namespace
{
std::filesystem::path canonicalPath(const juce::File& file)
{
    std::error_code error;
    const std::filesystem::path path(systemPath(file));
    auto canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical;
}

// In a folder each result takes its input's name, but a format that can only be read (MP3)
// is written as WAV under the same base name.
juce::File outputInFolder(const juce::File& input, const juce::File& folder, AudioFileFormats& formats)
{
    const auto named = namedFile(input);
    const bool readOnlyFormat =
        formats.forExtensionOf(named) != nullptr && formats.writableForExtensionOf(named) == nullptr;
    return folder.getChildFile(readOnlyFormat ? named.getFileNameWithoutExtension() + ".wav"
                                              : named.getFileName());
}

void refuseDuplicateNames(const std::vector<RenderJob>& jobs)
{
    std::map<juce::String, juce::String> inputOfOutput;
    for (const auto& job : jobs)
    {
        const auto name = job.output.getFileName();
        const auto inputName = namedFile(job.input).getFileName();
        if (const auto earlier = inputOfOutput.find(name); earlier != inputOfOutput.end())
            throw usageError(
                shownText(earlier->second == inputName
                              ? "two inputs are named '" + name +
                                    "' and would be written to the same output; nothing was rendered"
                              : "'" + earlier->second + "' and '" + inputName +
                                    "' would both be written to '" + name + "'; nothing was rendered"));
        inputOfOutput[name] = inputName;
    }
}

// A name given with -o must name a format the renderer writes. In a batch the names come
// from the inputs, and an input of another kind is that file's failure alone, reported
// when its turn comes. Standard output is a WAV stream.
void checkOutputFormat(const juce::File& output, const CommandLine& commandLine, AudioFileFormats& formats)
{
    const auto& options = commandLine.options;
    auto* format = formats.writableFor(output, commandLine.writesStandardOutput);
    const auto shown = commandLine.writesStandardOutput ? juce::String("standard output") : quoted(output);
    if (format == nullptr && commandLine.outputFolder)
        return;
    if (format == nullptr)
        throw usageError("cannot write " + shown + ": the name must end in " +
                         formats.writableExtensionsForMessages());

    const bool isLossy = format->isLossy();
    if (options.vorbisQuality && !isLossy)
        throw usageError("--quality is for lossy output (Ogg Vorbis, Opus, MP3), and " + shown + " is " +
                         shortName(kindOf(*format)));
    if (options.sampleFormat && isLossy)
        throw usageError("--bits " + optionText(*options.sampleFormat) + ": " + shown + " is " +
                         format->fullName + ", which has no bit depth (it takes --quality 0.." +
                         juce::String(maxVorbisQuality) + ")");
    if (options.sampleFormat && !isLossy && !canHold(*format, *options.sampleFormat))
        throw usageError("--bits " + optionText(*options.sampleFormat) + ": " + shown + " is " +
                         shortName(kindOf(*format)) + ", which holds --bits " + holdableFormats(*format));
}

void refuseClash(const juce::File& written, const juce::File& other, const juce::String& what)
{
    if (isSameFile(written, other))
        throw usageError(quoted(written) + " would overwrite " + what + "; nothing was rendered");
}

// No output may land on a file being read (audio, preset or automation), nor on another output.
void checkForClashes(const std::vector<RenderJob>& jobs, const CommandLine& commandLine)
{
    juce::Array<juce::File> written;
    for (const auto& job : jobs)
    {
        if (!job.outputIsStandardOutput)
            written.add(job.output);
        if (job.plot)
            written.add(*job.plot);
    }
    if (commandLine.savePreset)
        written.add(*commandLine.savePreset);

    for (int i = 0; i < written.size(); ++i)
    {
        for (const auto& job : jobs)
            if (!job.inputIsStandardInput)
                refuseClash(written[i], job.input, "an input file (even --force never replaces an input)");
        if (commandLine.preset)
            refuseClash(written[i], *commandLine.preset, "the preset being read");
        if (commandLine.automation)
            refuseClash(written[i], *commandLine.automation, "the automation file being read");
        for (int j = i + 1; j < written.size(); ++j)
            refuseClash(written[i], written[j], "another output of this run");
    }
}
} // namespace

bool isSameFile(const juce::File& a, const juce::File& b)
{
    std::error_code error;
    const std::filesystem::path first(systemPath(a));
    const std::filesystem::path second(systemPath(b));
    if (std::filesystem::exists(first, error) && std::filesystem::exists(second, error))
        return std::filesystem::equivalent(first, second, error);
    return canonicalPath(a) == canonicalPath(b);
}

void checkSavePresetPlan(const CommandLine& commandLine)
{
    checkForClashes({}, commandLine);
}

std::vector<RenderJob> planJobs(const CommandLine& commandLine, AudioFileFormats& formats)
{
    std::vector<RenderJob> jobs;
    for (const auto& input : commandLine.inputs)
    {
        const auto output = commandLine.outputFile
                                ? *commandLine.outputFile
                                : outputInFolder(input, *commandLine.outputFolder, formats);
        checkOutputFormat(output, commandLine, formats);
        jobs.push_back({input, output, commandLine.plot, commandLine.readsStandardInput,
                        commandLine.writesStandardOutput});
    }

    if (commandLine.outputFolder)
        refuseDuplicateNames(jobs);
    checkForClashes(jobs, commandLine);
    return jobs;
}
} // namespace corvath::cli
