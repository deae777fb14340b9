#include "app/RenderCommand.h"

#include "app/BatchRunner.h"
#include "app/OutputFolder.h"
#include "app/ReportLines.h"
#include "app/RunPlan.h"
#include "app/TerminalProgress.h"
#include "audio/AudioFileFormats.h"
#include "common/CliError.h"
#include "common/FileNames.h"
#include "common/Messages.h"
#include "posix/Interruption.h"
#include "posix/StandardInputCopy.h"
#include "settings/Preset.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace corvath::cli
{
namespace
{
/** What a render needs ready before its first file starts. */
struct PreparedRun
{
    explicit PreparedRun(const CommandLine& given) : commandLine(given) {}

    CommandLine commandLine;                      // with the preset and the automation read
    std::optional<StartingValues> startingValues; // once the preset is known to apply
    std::optional<StandardInputCopy> standardInput;
    std::vector<std::unique_ptr<StandardInputCopy>> pipeCopies;
};

// Everything that can fail for the run as a whole, done once: the settings files are read and
// the preset restored, the folder made, the preset saved and the pipes copied. Only once the
// whole line is known to be right is standard input taken.
void prepare(PreparedRun& run, std::vector<RenderJob>& jobs)
{
    run.commandLine = withSettingsFiles(run.commandLine);
    const auto& commandLine = run.commandLine;
    run.startingValues = resolvedValues(commandLine.options.settings);
    if (commandLine.outputFolder)
        createOutputFolder(*commandLine.outputFolder);
    if (commandLine.savePreset)
        runSavePreset(commandLine);

    if (commandLine.readsStandardInput)
    {
        // Streamed through when nothing needs the whole file first: --normalize reads it twice,
        // and a plot is drawn to the file's length.
        const bool mayStream = !commandLine.options.normalizeTarget && !commandLine.plot;
        run.standardInput.emplace(
            [mayStream](const char* start, size_t size)
            {
                if (!startsLikeAudio(start, size))
                    return StandardInputCopy::Verdict::refuse;
                return mayStream && streamsFromAPipe(start, size) ? StandardInputCopy::Verdict::streamThrough
                                                                  : StandardInputCopy::Verdict::copy;
            },
            bytesToRecogniseAStream);
        jobs.front().input = run.standardInput->file();
        jobs.front().inputIsStreamed = run.standardInput->isStreamed();
    }
    // Other pipes named as inputs are read like '-': copied whole first. One that cannot be
    // read is that file's failure alone, reported when its turn comes.
    for (auto& job : jobs)
    {
        if (job.inputIsStandardInput || !StandardInputCopy::isPipe(job.input))
            continue;
        try
        {
            run.pipeCopies.push_back(std::make_unique<StandardInputCopy>(
                job.input,
                [](const char* start, size_t size)
                {
                    return startsLikeAudio(start, size) ? StandardInputCopy::Verdict::copy
                                                        : StandardInputCopy::Verdict::refuse;
                },
                bytesToRecogniseAStream));
            job.input = run.pipeCopies.back()->file();
        }
        catch (const CliError& error)
        {
            throwIfInterrupted();
            job.unreadable = error.message();
        }
    }
}

// With --json a failure before any file starts is reported as one object too, so that a script
// reading the objects learns why nothing was rendered. A run of one file names it; a batch has
// no one file to name.
ExitStatus reportRunFailure(const CommandLine& commandLine, const std::vector<RenderJob>& jobs,
                            const std::optional<StartingValues>& startingValues, const juce::String& message)
{
    if (!jsonOwnsStandardError(commandLine))
        printLine(stderr, errorLine(message));
    printLine(jsonStream(commandLine),
              jsonFailureLine(jobs.size() == 1 ? &jobs.front() : nullptr, startingValues, message));
    return ExitStatus::processingFailure;
}
} // namespace

CommandLine withSettingsFiles(CommandLine commandLine)
{
    if (commandLine.preset)
        commandLine.options.settings.preset = loadPreset(*commandLine.preset);
    if (commandLine.automation)
        commandLine.options.automation =
            std::make_shared<const Automation>(loadAutomation(*commandLine.automation));
    return commandLine;
}

namespace
{
// A line for the person at the terminal, where one can go: never among JSON lines alone.
void printForPeople(const CommandLine& commandLine, const juce::String& line)
{
    if (!jsonOwnsStandardError(commandLine))
        printLine(humanTextStream(commandLine), line);
}
} // namespace

ExitStatus runSavePreset(const CommandLine& commandLine)
{
    std::error_code error;
    if (commandLine.keepExisting &&
        std::filesystem::exists(std::filesystem::symlink_status(systemPath(*commandLine.savePreset), error)))
    {
        printForPeople(commandLine,
                       "kept preset " + quoted(*commandLine.savePreset) + ": it exists (--no-clobber)");
        return ExitStatus::success;
    }
    savePreset(*commandLine.savePreset, commandLine.options.settings, commandLine.options.replaceExisting);
    if (!commandLine.quiet)
        printForPeople(commandLine, "wrote preset " + quoted(*commandLine.savePreset) + ": " +
                                        describeSettings(commandLine.options.settings));
    return ExitStatus::success;
}

ExitStatus runRender(const CommandLine& givenLine)
{
    AudioFileFormats formats;
    auto jobs = planJobs(givenLine, formats);

    PreparedRun run(givenLine);
    try
    {
        prepare(run, jobs);
    }
    catch (const CliError& error)
    {
        // A bad automation line is a usage error: the line is wrong, and nothing was touched.
        if (!givenLine.json || error.status != ExitStatus::processingFailure)
            throw;
        return reportRunFailure(givenLine, jobs, run.startingValues, error.message());
    }
    catch (const std::exception& error)
    {
        if (!givenLine.json)
            throw;
        return reportRunFailure(givenLine, jobs, run.startingValues, juce::String::fromUTF8(error.what()));
    }

    const auto& commandLine = run.commandLine;
    if (!commandLine.json)
        printLine(humanTextStream(commandLine),
                  "settings: " + describeSettings(commandLine.options.settings) + "; block size " +
                      juce::String(commandLine.options.blockSize));

    const bool showProgress =
        !commandLine.quiet && !jsonOwnsStandardError(commandLine) && TerminalProgress::terminalAvailable();
    // --normalize shapes every file twice: once to find its peak, once to write it.
    const int passes = commandLine.options.normalizeTarget ? 2 : 1;
    TerminalProgress progress(showProgress ? passes * totalFrames(jobs) : 0, static_cast<int>(jobs.size()),
                              showProgress);
    ReportStyle style;
    style.json = commandLine.json;
    style.stream = commandLine.json ? jsonStream(commandLine) : humanTextStream(commandLine);
    style.startingValues = *run.startingValues;
    style.skipExisting = commandLine.keepExisting;
    style.humanTextOnStandardError = !jsonOwnsStandardError(commandLine);
    return runBatch(jobs, commandLine.options, commandLine.threads, progress, style);
}
} // namespace corvath::cli
