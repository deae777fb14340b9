#include "aax/PluginDescriptionJson.h"
#include "app/CommandLine.h"
#include "app/HelpText.h"
#include "app/RenderCommand.h"
#include "common/CliError.h"
#include "common/Messages.h"
#include "demo/Demo.h"
#include "posix/Interruption.h"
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
            return runSavePreset(withSettingsFiles(commandLine));
        case Command::render:
            break;
    }
    return runRender(withSettingsFiles(commandLine));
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

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String::fromUTF8(argv[i]));

    try
    {
        return static_cast<int>(
            run(parseCommandLine(arguments, standardOutputIsATerminal(), standardInputIsATerminal())));
    }
    catch (const CliError& error)
    {
        printLine(stderr, errorLine(error.message()));
        if (error.status == ExitStatus::usageError)
            printLine(stderr, usageHint());
        return static_cast<int>(error.status);
    }
    catch (const std::exception& error)
    {
        printLine(stderr, errorLine(juce::String::fromUTF8(error.what())));
        return static_cast<int>(ExitStatus::processingFailure);
    }
}
