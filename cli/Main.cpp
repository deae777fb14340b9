#include "PluginDescription.h"
#include "app/BatchRunner.h"
#include "app/CommandLine.h"
#include "app/HelpText.h"
#include "app/OutputPlan.h"
#include "app/TerminalProgress.h"
#include "common/CliError.h"
#include "demo/Demo.h"
#include "posix/Interruption.h"
#include "posix/StandardInputCopy.h"
#include "settings/Preset.h"

#include <JuceHeader.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

namespace corvath::cli
{
namespace
{
void print(std::FILE* stream, const juce::String& text)
{
    std::fputs(text.toRawUTF8(), stream);
    std::fflush(stream);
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
    if (folder.existsAsFile())
        throw processingFailure("cannot write into " + quoted(folder) + ": it is a file, not a folder");
    if (const auto result = folder.createDirectory(); result.failed())
        throw processingFailure("cannot create the folder " + quoted(folder) + ": " +
                                result.getErrorMessage());
}

ExitStatus render(const CommandLine& commandLine)
{
    AudioFileFormats formats;
    auto jobs = planJobs(commandLine, formats);
    if (commandLine.outputFolder)
        createOutputFolder(*commandLine.outputFolder);
    if (commandLine.savePreset)
        savePresetOnly(commandLine);

    // Only once the whole line is known to be right is standard input taken.
    std::optional<StandardInputCopy> standardInput;
    if (commandLine.readsStandardInput)
        jobs.front().input = standardInput.emplace().file();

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
            return render(commandLine);
    }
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

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String::fromUTF8(argv[i]));

    try
    {
        return static_cast<int>(
            run(parseCommandLine(arguments, ::isatty(STDOUT_FILENO) != 0, ::isatty(STDIN_FILENO) != 0)));
    }
    catch (const CliError& error)
    {
        print(stderr, errorLine(error.message()) + "\n");
        if (error.status == ExitStatus::usageError)
            print(stderr, usageHint() + "\n");
        return static_cast<int>(error.status);
    }
    catch (const std::exception& error)
    {
        print(stderr, errorLine(juce::String::fromUTF8(error.what())) + "\n");
        return static_cast<int>(ExitStatus::processingFailure);
    }
}
