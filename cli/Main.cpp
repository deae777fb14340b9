#include "PluginDescription.h"
#include "app/BatchRunner.h"
#include "app/CommandLine.h"
#include "app/HelpText.h"
#include "app/OutputPlan.h"
#include "app/TerminalProgress.h"
#include "common/CliError.h"
#include "common/FileNames.h"
#include "demo/Demo.h"
#include "posix/Interruption.h"
#include "posix/StandardInputCopy.h"
#include "posix/StandardStreams.h"
#include "settings/Preset.h"

#include <JuceHeader.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <unistd.h>

namespace corvath::cli
{
namespace
{
void print(std::FILE* stream, const juce::String& text)
{
    printText(stream, text);
}

ExitStatus savePresetOnly(const CommandLine& commandLine)
{
    savePreset(*commandLine.savePreset, commandLine.options.settings, commandLine.options.replaceExisting);
    print(humanTextStream(commandLine), "wrote preset " + quoted(*commandLine.savePreset) + ": " +
                                            describeSettings(commandLine.options.settings) + "\n");
    return ExitStatus::success;
}

// Like mkdir -p: a script can name a fresh folder for its batch.
void createOutputFolder(const juce::File& folder)
{
    const std::filesystem::path path(systemPath(folder));
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return;
    if (std::filesystem::exists(path, error))
        throw processingFailure("cannot write into " + quoted(folder) + ": it is a file, not a folder");
    if (!std::filesystem::create_directories(path, error) && error)
        throw processingFailure("cannot create the folder " + quoted(folder) + ": " +
                                juce::String::fromUTF8(error.message().c_str()));
}

ExitStatus render(const CommandLine& commandLine, std::vector<RenderJob> jobs)
{
    if (commandLine.outputFolder)
        createOutputFolder(*commandLine.outputFolder);
    if (commandLine.savePreset)
        savePresetOnly(commandLine);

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
        print(humanTextStream(commandLine), "settings: " + describeSettings(commandLine.options.settings) +
                                                "; block size " +
                                                juce::String(commandLine.options.blockSize) + "\n");

    const bool showProgress = !commandLine.quiet && TerminalProgress::terminalAvailable();
    // --normalize shapes every file twice: once to find its peak, once to write it.
    const int passes = commandLine.options.normalizeTarget ? 2 : 1;
    TerminalProgress progress(showProgress ? passes * totalFrames(jobs) : 0, static_cast<int>(jobs.size()),
                              showProgress);
    return runBatch(
        jobs, commandLine.options, commandLine.jobs, progress,
        {commandLine.json, commandLine.json ? jsonStream(commandLine) : humanTextStream(commandLine)});
}

ExitStatus run(CommandLine commandLine)
{
    switch (commandLine.command)
    {
        case Command::help:
            print(stdout, helpText());
            return ExitStatus::success;
        case Command::version:
            print(stdout, versionText());
            return ExitStatus::success;
        case Command::describe:
            print(stdout, corvath::describePluginAsJson() + "\n");
            return ExitStatus::success;
        case Command::demo:
        case Command::savePreset:
        case Command::render:
            break;
    }

    // Every plan is checked before any file is read: an output may not land on what is read.
    std::vector<RenderJob> jobs;
    if (commandLine.command == Command::render)
    {
        AudioFileFormats formats;
        jobs = planJobs(commandLine, formats);
    }
    else if (commandLine.command == Command::savePreset)
        checkSavePresetPlan(commandLine);

    if (commandLine.preset)
        commandLine.options.settings.preset = loadPreset(*commandLine.preset);
    if (commandLine.automation)
        commandLine.options.automation =
            std::make_shared<const Automation>(loadAutomation(*commandLine.automation));

    switch (commandLine.command)
    {
        case Command::demo:
            return runDemo(commandLine);
        case Command::savePreset:
            return savePresetOnly(commandLine);
        default:
            return render(commandLine, std::move(jobs));
    }
}

// Results that did not reach their reader are a failure, whatever else went right.
ExitStatus checkResultsWereWritten(ExitStatus status, bool summariesOnStandardError)
{
    if (const int error = firstWriteError(stdout); error != 0)
    {
        print(stderr,
              errorLine("cannot write standard output: " + juce::String::fromUTF8(std::strerror(error))) +
                  "\n");
        return ExitStatus::processingFailure;
    }
    if (summariesOnStandardError && firstWriteError(stderr) != 0)
        return ExitStatus::processingFailure;
    return status;
}

int runAndReport(int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(argumentText(argv[i]));

    bool summariesOnStandardError = false;
    ExitStatus status = ExitStatus::success;
    try
    {
        auto commandLine =
            parseCommandLine(arguments, ::isatty(STDOUT_FILENO) != 0, ::isatty(STDIN_FILENO) != 0);
        summariesOnStandardError = commandLine.writesStandardOutput;
        status = run(std::move(commandLine));
    }
    catch (const CliError& error)
    {
        print(stderr, errorLine(error.message()) + "\n");
        if (error.status == ExitStatus::usageError)
            print(stderr, usageHint() + "\n");
        status = error.status;
    }
    catch (const std::exception& error)
    {
        print(stderr, errorLine(juce::String::fromUTF8(error.what())) + "\n");
        status = ExitStatus::processingFailure;
    }
    return static_cast<int>(checkResultsWereWritten(status, summariesOnStandardError));
}
} // namespace
} // namespace corvath::cli

int main(int argc, char* argv[])
{
    using namespace corvath::cli;

    // The framework's message manager backs the parameter tree and the picture's fonts;
    // it opens no window and needs no display.
    const juce::ScopedJuceInitialiser_GUI framework;
    installInterruptHandlers();
    // A reader at the other end of a pipe that goes away is a failed write, reported as such,
    // not a silent death by signal.
    std::signal(SIGPIPE, SIG_IGN);

    const int status = runAndReport(argc, argv);
    // Everything is cleaned up by now: an interrupted run ends by its signal.
    endBySignalIfInterrupted();
    return status;
}
