// The standalone app: the framework's standalone window around the plug-in, started only
// where there is a display to show it on. Without one the framework's own app reads the
// primary display's area and crashes; this one says why it cannot open and exits, and it
// answers --help and --version like any other command without opening a window.

#include <JuceHeader.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <cstdio>
#include <memory>

namespace corvath
{
namespace
{
constexpr const char* commandName = "corvath-transient-designer";

void printTo(std::FILE* stream, const juce::String& text)
{
    std::fputs(text.toRawUTF8(), stream);
    std::fflush(stream);
}

juce::String helpText()
{
    return juce::String("Usage: ") + commandName + " [--help | --version]\n\n" +
           "Opens the window of " JucePlugin_Name " and runs live audio from a sound card\n"
           "input through it to an output. The window's Options button chooses the audio device\n"
           "and saves or loads presets. It needs a display; corvath-render shapes audio files\n"
           "without one.\n\n"
           "  -h, --help     show this help\n"
           "      --version  show the version\n";
}

class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif
        settings.setStorageParameters(options);
    }

    const juce::String getApplicationName() override
    {
        return juce::CharPointer_UTF8(JucePlugin_Name);
    }
    const juce::String getApplicationVersion() override
    {
        return JucePlugin_VersionString;
    }
    bool moreThanOneInstanceAllowed() override
    {
        return true;
    }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        const auto arguments = getCommandLineParameterArray();
        if (arguments.contains("--help") || arguments.contains("-h"))
            return finishAt(0, stdout, helpText());
        if (arguments.contains("--version"))
            return finishAt(0, stdout,
                            juce::String(commandName) +
                                " (" JucePlugin_Manufacturer " " JucePlugin_Name ") " +
                                getApplicationVersion() + "\n");
        if (!arguments.isEmpty())
            return finishAt(2, stderr,
                            juce::String(commandName) + ": unknown argument '" + arguments[0] + "'\nTry '" +
                                commandName + " --help' for more information.\n");
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            return finishAt(1, stderr,
                            juce::String(commandName) +
                                ": error: no display to open the window on (is DISPLAY set?); corvath-render "
                                "shapes audio files without one\n");

        window = std::make_unique<juce::StandaloneFilterWindow>(
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
            settings.getUserSettings(), false);
        window->setVisible(true);
    }

    void shutdown() override
    {
        window = nullptr;
        settings.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        // A dialog still open (the audio settings) is closed first; the quit is asked again after.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay(100,
                                        []
                                        {
                                            if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                app->systemRequestedQuit();
                                        });
        }
        else
            quit();
    }

private:
    // Ends the app before any window exists, with a line for the user.
    void finishAt(int exitStatus, std::FILE* stream, const juce::String& text)
    {
        printTo(stream, text);
        setApplicationReturnValue(exitStatus);
        quit();
    }

    juce::ApplicationProperties settings;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace
} // namespace corvath

// The framework's standalone wrapper starts the app this returns.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new corvath::StandaloneApp();
}
