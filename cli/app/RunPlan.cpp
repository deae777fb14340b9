#include "app/RunPlan.h"

#include "audio/OutputEncoding.h"
#include "common/CliError.h"
#include "common/FileNames.h"
#include "posix/ReadableFile.h"

#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace corvath::cli
{
namespace
{
// In a folder each result takes its input's name. --format gives them all one format (the
// extension replaced); without it each keeps its input's format, and an input whose name gives
// no format the renderer writes (a name without an extension, for one) becomes NAME.wav.
juce::File outputInFolder(const juce::File& input, const CommandLine& commandLine, AudioFileFormats& formats)
{
    const auto named = namedFile(input);
    const auto& folder = *commandLine.outputFolder;
    if (commandLine.outputExtension)
        return childFile(folder, named.getFileNameWithoutExtension() + *commandLine.outputExtension);
    const bool writable = formats.writableForExtensionOf(named) != nullptr;
    return childFile(folder, writable ? named.getFileName() : named.getFileNameWithoutExtension() + ".wav");
}

void refuseDuplicateNames(const std::vector<RenderJob>& jobs)
{
    std::map<juce::String, juce::String> inputOfOutput;
    for (const auto& job : jobs)
    {
        const auto name = job.output.getFileName();
        const auto inputName = namedFile(job.input).getFileName();
        if (const auto earlier = inputOfOutput.find(name); earlier != inputOfOutput.end())
            throw usageError(earlier->second == inputName
                                 ? "two inputs are named " + quotedText(name) +
                                       " and would be written to the same output; nothing was rendered"
                                 : quotedText(earlier->second) + " and " + quotedText(inputName) +
                                       " would both be written to " + quotedText(name) +
                                       "; nothing was rendered");
        inputOfOutput[name] = inputName;
    }
}

// A name given with -o must name a format the renderer writes; in a batch every name does
// (outputInFolder). Standard output is a WAV stream. Each output must take the bit depth or
// quality asked for: in a batch of mixed formats the message points to --format.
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
    const auto hint = commandLine.outputFolder && !commandLine.outputExtension
                          ? juce::String(" (--format gives every output of the batch one format)")
                          : juce::String();

    const bool isLossy = format->isLossy();
    if (options.vorbisQuality && !isLossy)
        throw usageError("--quality is for lossy output (Ogg Vorbis, Opus, MP3), and " + shown + " is " +
                         shortName(kindOf(*format)) + hint);
    if (options.sampleFormat && isLossy)
        throw usageError("--bits " + optionText(*options.sampleFormat) + ": " + shown + " is " +
                         format->fullName + ", which has no bit depth (it takes --quality 0.." +
                         juce::String(maxVorbisQuality) + ")" + hint);
    if (options.sampleFormat && !isLossy && !canHold(*format, *options.sampleFormat))
        throw usageError("--bits " + optionText(*options.sampleFormat) + ": " + shown + " is " +
                         shortName(kindOf(*format)) + ", which holds --bits " + holdableFormats(*format) +
                         hint);
}

// No output may land on a file being read (audio, preset or automation), nor on another output.
// Each name is looked up once and compared by its identity, so the check grows with the number
// of files and not with its square: a batch of thousands starts at once.
void checkForClashes(const std::vector<RenderJob>& jobs, const CommandLine& commandLine)
{
    std::unordered_map<std::string, juce::String> beingRead;
    for (const auto& job : jobs)
        if (!job.inputIsStandardInput)
            beingRead.emplace(fileIdentity(job.input),
                              "an input file (even --force never replaces an input)");
    if (commandLine.preset)
        beingRead.emplace(fileIdentity(*commandLine.preset), "the preset being read");
    if (commandLine.automation)
        beingRead.emplace(fileIdentity(*commandLine.automation), "the automation file being read");

    std::unordered_set<std::string> written;
    const auto refuseClash = [&](const juce::File& output)
    {
        const auto identity = fileIdentity(output);
        const auto read = beingRead.find(identity);
        if (read != beingRead.end())
            throw usageError(quoted(output) + " would overwrite " + read->second + "; nothing was rendered");
        if (!written.insert(identity).second)
            throw usageError(quoted(output) +
                             " would overwrite another output of this run; nothing was rendered");
    };
    for (const auto& job : jobs)
    {
        if (!job.outputIsStandardOutput)
            refuseClash(job.output);
        if (job.plot)
            refuseClash(*job.plot);
    }
    // A preset may be saved over the one it started from: that is read whole before anything
    // is written, and replacing it still takes --force.
    const bool updatesThePreset = commandLine.savePreset && commandLine.preset &&
                                  fileIdentity(*commandLine.savePreset) == fileIdentity(*commandLine.preset);
    if (commandLine.savePreset && !updatesThePreset)
        refuseClash(*commandLine.savePreset);
}
} // namespace

void checkSavePresetPlan(const CommandLine& commandLine)
{
    checkForClashes({}, commandLine);
}

std::vector<RenderJob> planJobs(const CommandLine& commandLine, AudioFileFormats& formats)
{
    std::vector<RenderJob> jobs;
    for (int index = 0; index < commandLine.inputs.size(); ++index)
    {
        const auto& input = commandLine.inputs.getReference(index);
        const auto output =
            commandLine.outputFile ? *commandLine.outputFile : outputInFolder(input, commandLine, formats);
        checkOutputFormat(output, commandLine, formats);
        jobs.push_back({input, output, commandLine.plot, commandLine.readsStandardInput,
                        commandLine.writesStandardOutput});
        jobs.back().inputArgument = commandLine.inputArguments[index];
    }

    if (commandLine.outputFolder)
        refuseDuplicateNames(jobs);
    checkForClashes(jobs, commandLine);
    return jobs;
}
} // namespace corvath::cli
