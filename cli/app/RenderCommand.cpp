#include "app/RenderCommand.h"

#include "app/BatchRunner.h"
#include "app/OutputFolder.h"
#include "app/RunPlan.h"
#include "app/TerminalProgress.h"
#include "common/Messages.h"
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
        jobs.front().input = standardInput.emplace().file();
    // Other pipes named as inputs are read like '-': copied whole first.
    std::vector<std::unique_ptr<StandardInputCopy>> pipeCopies;
    for (auto& job : jobs)
    {
        if (job.inputIsStandardInput || !StandardInputCopy::isPipe(job.input))
            continue;
        pipeCopies.push_back(std::make_unique<StandardInputCopy>(job.input));
        job.input = pipeCopies.back()->file();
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
