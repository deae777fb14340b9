#include "description/PluginDescriptionJson.h"
#include "app/CommandLine.h"
#include "app/HelpText.h"
#include "app/RenderCommand.h"
#include "app/RunPlan.h"
#include "common/CliError.h"
#include "common/FileNames.h"
#include "common/Messages.h"
#include "demo/Demo.h"
#include "posix/Interruption.h"
#include "posix/SystemError.h"
#include "posix/Terminal.h"

#include <JuceHeader.h>

namespace corvath::cli
{
namespace
{
ExitStatus run(const CommandLine& commandLine)
{
    switch (commandLine.command)
    {
        case Command::help:
            printLine(stdout, helpText());
            return ExitStatus::success;
        case Command::version:
            printLine(stdout, versionText());
            return ExitStatus::success;
        case Command::describe:
            printLine(stdout, corvath::describePluginAsJson());
            return ExitStatus::success;
        case Command::demo:
            return runDemo(withSettingsFiles(commandLine));
        case Command::savePreset:
            // Checked before the files are read: the preset saved never lands on one of them.
            checkSavePresetPlan(commandLine);
            return runSavePreset(withSettingsFiles(commandLine));
        case Command::render:
            break;
    }
    return runRender(commandLine);
}

// Results that did not reach their reader are a failure, whatever else went right; when every file
// was rendered the message says so, since only the report is missing (a reader such as head -2).
ExitStatus checkResultsWereWritten(ExitStatus status, bool summariesOnStandardError, bool rendersFiles)
{
    if (const int error = firstWriteError(stdout); error != 0)
    {
        const auto rendered =
            rendersFiles && status == ExitStatus::success
                ? juce::String("; every file was rendered, but its report was not delivered")
                : juce::String();
        printLine(stderr, errorLine("cannot write standard output: " + systemErrorText(error) + rendered));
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
    bool rendersFiles = false;
    ExitStatus status = ExitStatus::success;
    try
    {
        const auto commandLine =
            parseCommandLine(arguments, standardOutputIsATerminal(), standardInputIsATerminal());
        summariesOnStandardError = commandLine.writesStandardOutput;
        rendersFiles = commandLine.command == Command::render && !commandLine.writesStandardOutput;
        status = run(commandLine);
    }
    catch (const CliError& error)
    {
        printLine(stderr, errorLine(error.message()));
        if (error.status == ExitStatus::usageError)
            printLine(stderr, usageHint());
        status = error.status;
    }
    catch (const std::exception& error)
    {
        printLine(stderr, errorLine(juce::String::fromUTF8(error.what())));
        status = ExitStatus::processingFailure;
    }
    return static_cast<int>(checkResultsWereWritten(status, summariesOnStandardError, rendersFiles));
}
} // namespace
} // namespace corvath::cli

int main(int argc, char* argv[])
{
    using namespace corvath::cli;

    // The framework's message manager backs the parameter tree and the picture's fonts;
    // it opens no window and needs no display.
    const juce::ScopedJuceInitialiser_GUI framework;
    installSignalHandling();

    const int status = runAndReport(argc, argv);
    // Everything is cleaned up by now: an interrupted run ends by its signal.
    endBySignalIfInterrupted();
    return status;
}
