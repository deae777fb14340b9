/*
 * Turns a render command line into render jobs and refuses, as a usage error before anything is
 * rendered, a plan that would write to the wrong place. planJobs takes each output from -o or from
 * the output folder plus the input's name, checks that its extension names a format able to hold
 * the requested bit depth, then compares every written path (outputs, plots, a preset to save)
 * with the inputs, the preset being read and each other. isSameFile makes that comparison, falling
 * back on normalised paths when a file does not exist yet.
 */
#include "OutputPlan.h"

#include "CliError.h"

#include <filesystem>

namespace corvath::cli
{
namespace
{
std::filesystem::path canonicalPath(const juce::File& file)
{
    std::error_code error;
    const std::filesystem::path path(file.getFullPathName().toStdString());
    // weakly_canonical resolves the existing leading part of the path and normalises the rest; on
    // error the path as given is used.
    auto canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical;
}

void refuseDuplicateNames(const juce::Array<juce::File>& inputs)
{
    juce::StringArray names;
    for (const auto& input : inputs)
    {
        // A folder output keeps each input's file name, so two inputs from different folders with
        // one name would meet on one output.
        if (names.contains(input.getFileName()))
            throw usageError("two inputs are named '" + input.getFileName() +
                             "' and would be written to the same output; nothing was rendered");
        names.add(input.getFileName());
    }
}

// A name given with -o must name a format. In a batch the names come from the inputs, and
// an input of another kind is that file's failure alone, reported when its turn comes.
void checkOutputFormat(const juce::File& output, const CommandLine& commandLine, AudioFileFormats& formats)
{
    const auto& options = commandLine.options;
    auto* format = formats.forExtensionOf(output);
    if (format == nullptr && commandLine.outputFolder)
        return;
    if (format == nullptr)
        throw usageError("cannot write " + quoted(output) +
                         ": the name must end in .wav, .aiff, .aif or .flac");

    // Only checked when --bits was given.
    if (options.sampleFormat && !canHold(*format, *options.sampleFormat))
        throw usageError("--bits " + optionText(*options.sampleFormat) + ": " + quoted(output) + " is " +
                         format->getFormatName() + ", which holds --bits " + holdableFormats(*format));
}

void refuseClash(const juce::File& written, const juce::File& other, const juce::String& what)
{
    if (isSameFile(written, other))
        throw usageError(quoted(written) + " would overwrite " + what + "; nothing was rendered");
}

// No output may land on an input, on another output, or on the preset being read.
void checkForClashes(const std::vector<RenderJob>& jobs, const CommandLine& commandLine)
{
    juce::Array<juce::File> written;
    for (const auto& job : jobs)
    {
        written.add(job.output);
        if (job.plot)
            written.add(*job.plot);
    }
    if (commandLine.savePreset)
        written.add(*commandLine.savePreset);

    // Each pair of written paths is compared once, as j starts after i: three written files give
    // the pairs 0-1, 0-2 and 1-2.
    for (int i = 0; i < written.size(); ++i)
    {
        for (const auto& job : jobs)
            refuseClash(written[i], job.input, "an input file (even --force never replaces an input)");
        if (commandLine.preset)
            refuseClash(written[i], *commandLine.preset, "the preset being read");
        for (int j = i + 1; j < written.size(); ++j)
            refuseClash(written[i], written[j], "another output of this run");
    }
}
} // namespace

bool isSameFile(const juce::File& a, const juce::File& b)
{
    std::error_code error;
    const std::filesystem::path first(a.getFullPathName().toStdString());
    const std::filesystem::path second(b.getFullPathName().toStdString());
    // When both exist, equivalent compares the files themselves, so a link and its target count as
    // the same file.
    if (std::filesystem::exists(first, error) && std::filesystem::exists(second, error))
        return std::filesystem::equivalent(first, second, error);
    // With either file missing, such as a new output, normalised paths are compared, so
    // "dir/sub/../b.wav" matches "dir/b.wav".
    return canonicalPath(a) == canonicalPath(b);
}

std::vector<RenderJob> planJobs(const CommandLine& commandLine, AudioFileFormats& formats)
{
    if (commandLine.outputFolder)
        refuseDuplicateNames(commandLine.inputs);

    std::vector<RenderJob> jobs;
    for (const auto& input : commandLine.inputs)
    {
        // One of outputFile and outputFolder must be set. With -o and two inputs both jobs get the
        // same output, which checkForClashes then refuses as another output of this run.
        const auto output = commandLine.outputFile
                                ? *commandLine.outputFile
                                : commandLine.outputFolder->getChildFile(input.getFileName());
        checkOutputFormat(output, commandLine, formats);
        jobs.push_back({input, output, commandLine.plot});
    }

    // Runs after every job is planned, so one colliding pair stops the whole run before any
    // rendering.
    checkForClashes(jobs, commandLine);
    return jobs;
}
} // namespace corvath::cli
