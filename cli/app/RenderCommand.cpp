#include "app/RenderCommand.h"

#include "app/BatchRunner.h"
#include "app/OutputFolder.h"
#include "app/RunPlan.h"
#include "app/TerminalProgress.h"
#include "audio/AudioFileFormats.h"
#include "common/CliError.h"
#include "common/Messages.h"
#include "posix/Interruption.h"
#include "posix/StandardInputCopy.h"
#include "settings/Preset.h"

#include <memory>
#include <optional>
#include <vector>

namespace corvath::cli
{
CommandLine withSettingsFiles(CommandLine commandLine)
{
    if (commandLine.preset)
        commandLine.options.settings.preset = loadPreset(*commandLine.preset);
    if (commandLine.automation)
        commandLine.options.automation =
            std::make_shared<const Automation>(loadAutomation(*commandLine.automation));
    return commandLine;
}

ExitStatus runSavePreset(const CommandLine& commandLine)
{
    savePreset(*commandLine.savePreset, commandLine.options.settings, commandLine.options.replaceExisting);
    printLine(humanTextStream(commandLine), "wrote preset " + quoted(*commandLine.savePreset) + ": " +
                                                describeSettings(commandLine.options.settings));
    return ExitStatus::success;
}

ExitStatus runRender(const CommandLine& commandLine)
{
    AudioFileFormats formats;
    auto jobs = planJobs(commandLine, formats);
    if (commandLine.outputFolder)
        createOutputFolder(*commandLine.outputFolder);
    if (commandLine.savePreset)
        runSavePreset(commandLine);

    // Only once the whole line is known to be right is standard input taken.
    std::optional<StandardInputCopy> standardInput;
    if (commandLine.readsStandardInput)
    {
        // Streamed through when nothing needs the whole file first: --normalize reads it twice,
        // and a plot is drawn to the file's length.
        const bool mayStream = !commandLine.options.normalizeTarget && !commandLine.plot;
        standardInput.emplace(
            [mayStream](const char* start, size_t size)
            {
                if (!startsLikeAudio(start, size))
                    return StandardInputCopy::Verdict::refuse;
                return mayStream && streamsFromAPipe(start, size) ? StandardInputCopy::Verdict::streamThrough
                                                                  : StandardInputCopy::Verdict::copy;
            },
            bytesToRecogniseAStream);
        jobs.front().input = standardInput->file();
        jobs.front().inputIsStreamed = standardInput->isStreamed();
    }
    // Other pipes named as inputs are read like '-': copied whole first. One that cannot be
    // read is that file's failure alone, reported when its turn comes.
    std::vector<std::unique_ptr<StandardInputCopy>> pipeCopies;
    for (auto& job : jobs)
    {
        if (job.inputIsStandardInput || !StandardInputCopy::isPipe(job.input))
            continue;
        try
        {
            pipeCopies.push_back(std::make_unique<StandardInputCopy>(
                job.input,
                [](const char* start, size_t size)
                {
                    return startsLikeAudio(start, size) ? StandardInputCopy::Verdict::copy
                                                        : StandardInputCopy::Verdict::refuse;
                },
                bytesToRecogniseAStream));
            job.input = pipeCopies.back()->file();
        }
        catch (const CliError& error)
        {
            throwIfInterrupted();
            job.unreadable = error.message();
        }
    }

    if (!commandLine.json)
        printLine(humanTextStream(commandLine),
                  "settings: " + describeSettings(commandLine.options.settings) + "; block size " +
                      juce::String(commandLine.options.blockSize));

    const bool showProgress = !commandLine.quiet && TerminalProgress::terminalAvailable();
    // --normalize shapes every file twice: once to find its peak, once to write it.
    const int passes = commandLine.options.normalizeTarget ? 2 : 1;
    TerminalProgress progress(showProgress ? passes * totalFrames(jobs) : 0, static_cast<int>(jobs.size()),
                              showProgress);
    return runBatch(
        jobs, commandLine.options, commandLine.threads, progress,
        {commandLine.json, commandLine.json ? jsonStream(commandLine) : humanTextStream(commandLine)});
}
} // namespace corvath::cli
