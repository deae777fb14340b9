#include "app/CommandLine.h"

#include "NumberText.h"
#include "audio/AudioFileFormats.h"
#include "audio/OutputEncoding.h"
#include "common/CliError.h"
#include "common/FileNames.h"
#include "posix/ReadableFile.h"
#include "render/PlotDrawer.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <thread>

namespace corvath::cli
{
namespace
{
constexpr int maxBlockSize = 65536;
constexpr int maxJobs = 256;

juce::File fileFromArgument(const juce::String& argument)
{
    return childFile(workingDirectory(), argument);
}

// A name that ends in '/' can only be a folder's, and the framework's files would drop the '/'
// and use the file of that name: refused, as the system's own calls refuse it.
juce::File fileNamedByArgument(const juce::String& what, const juce::String& argument)
{
    if (argument.length() > 1 && argument.endsWithChar('/'))
        throw usageError(what + quotedText(argument) +
                         " ends in '/', which names a folder (Not a directory); give a file's name");
    return fileFromArgument(argument);
}

// A count is digits alone (no sign, point or exponent); nine of them always fit an int.
int readCount(const juce::String& option, const juce::String& text, int minimum, int maximum)
{
    const auto trimmed = text.trim();
    const auto range = juce::String(minimum) + ".." + juce::String(maximum);
    const auto isDigits = [](const juce::String& digits)
    { return digits.isNotEmpty() && digits.containsOnly("0123456789") && digits.length() <= 9; };
    // A negative whole number is a number, only one below the range.
    if (trimmed.startsWithChar('-') && isDigits(trimmed.substring(1)))
        throw usageError(option + ": " + trimmed + " is outside " + range);
    if (!isDigits(trimmed))
        throw usageError(option + ": '" + text + "' is not a whole number (expected " + range + ")");
    const int value = trimmed.getIntValue();
    if (value < minimum || value > maximum)
        throw usageError(option + ": " + trimmed + " is outside " + range);
    return value;
}

int defaultThreads()
{
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

/** Walks the arguments: options with their values, positional arguments in between. */
class ArgumentReader
{
public:
    explicit ArgumentReader(const juce::StringArray& argumentList) : arguments(argumentList) {}

    /** The command-like flags seen (--help, --version, --describe, --demo, ...). */
    const juce::StringArray& requestedFlags() const noexcept { return requested; }

    /** Every option given, as typed ("-j" or "--jobs"). */
    const juce::StringArray& givenOptions() const noexcept { return given; }

    /** Whether -h came within a group of short flags ("-qh", "-help"): the help, as getopt reads it. */
    bool helpAsked() const noexcept { return askedForHelp; }

    void run(CommandLine& commandLine)
    {
        while (next < arguments.size() && !askedForHelp)
        {
            const auto argument = arguments[next++];
            if (argument == "-")
                readStandardInput(commandLine);
            else if (onlyFilesFollow || !argument.startsWith("-"))
                readInput(commandLine, argument);
            else if (argument == "--")
                onlyFilesFollow = true;
            else
                readOption(argument, commandLine);
        }
    }

private:
    // The input "-" stands for standard input; its place in the list is kept by a name that
    // no option check looks at, and the data itself is copied only once the line is checked.
    static void readStandardInput(CommandLine& commandLine)
    {
        commandLine.readsStandardInput = true;
        commandLine.inputs.add(fileFromArgument("-"));
        commandLine.inputArguments.add("-");
    }

    static void readInput(CommandLine& commandLine, const juce::String& argument)
    {
        commandLine.inputs.add(fileToRead(fileNamedByArgument("the input ", argument)));
        commandLine.inputArguments.add(argument);
    }

    void readOption(const juce::String& argument, CommandLine& commandLine)
    {
        // "--name=value", and as with getopt a short option's value may follow at once: "-j4".
        const bool isLong = argument.startsWith("--");
        const bool hasInlineValue = isLong ? argument.contains("=") : argument.length() > 2;
        const auto name = !hasInlineValue ? argument
                          : isLong        ? argument.upToFirstOccurrenceOf("=", false, false)
                                          : argument.substring(0, 2);
        inlineValue = !hasInlineValue ? std::nullopt
                      : isLong        ? std::optional(argument.fromFirstOccurrenceOf("=", false, false))
                                      : std::optional(argument.substring(2));
        currentOption = name;

        given.addIfNotAlreadyThere(name);
        // Asking for help wins over whatever follows it, as over anything else on the line.
        if (name == "-h")
        {
            askedForHelp = true;
            return;
        }
        if (readParameter(name, commandLine.options) || readFlag(name, commandLine) ||
            readValueOption(name, commandLine))
            return;
        throw usageError("unknown option '" + name + "'");
    }

    bool readParameter(const juce::String& name, RenderOptions& options)
    {
        for (size_t index = 0; index < parameterDefinitions().size(); ++index)
        {
            const auto& definition = parameterDefinitions()[index];
            if (name == optionName(definition))
            {
                options.settings.values[index] = parseParameterValue(definition, value());
                return true;
            }
        }
        return false;
    }

    bool readFlag(const juce::String& name, CommandLine& commandLine)
    {
        const std::pair<juce::StringArray, std::function<void()>> flags[] = {
            {{"--describe"}, [&] { commandLine.command = Command::describe; }},
            {{"--force", "-f"}, [&] { commandLine.options.replaceExisting = true; }},
            {{"--json"}, [&] { commandLine.json = true; }},
            {{"--multi-mono"}, [&] { commandLine.options.multiMono = true; }},
            {{"--no-clobber", "-n"}, [&] { commandLine.keepExisting = true; }},
            {{"--quiet", "-q"}, [&] { commandLine.quiet = true; }},
        };
        for (const auto& [names, apply] : flags)
        {
            if (!names.contains(name))
                continue;
            // As with getopt, short flags combine: "-fq" is "-f -q", and "-fj4" is "-f -j4".
            const bool combined = inlineValue && !name.startsWith("--");
            if (inlineValue && !combined)
                throw usageError(name + " takes no value");
            apply();
            requested.addIfNotAlreadyThere(names[0]);
            if (combined)
                readOption("-" + *inlineValue, commandLine);
            return true;
        }
        if (name == "--demo")
        {
            readDemo(commandLine);
            return true;
        }
        return false;
    }

    // The folder is optional: "--demo=DIR", or a following argument that is not an option.
    void readDemo(CommandLine& commandLine)
    {
        commandLine.command = Command::demo;
        requested.addIfNotAlreadyThere("--demo");
        if (inlineValue)
            commandLine.demoFolder = fileFromArgument(*inlineValue);
        else if (next < arguments.size() && !arguments[next].startsWith("-"))
            commandLine.demoFolder = fileFromArgument(arguments[next++]);
    }

    bool readValueOption(const juce::String& name, CommandLine& commandLine)
    {
        auto& options = commandLine.options;
        if (name == "-o" || name == "--out")
            readOutput(commandLine, value());
        else if (name == "--out-dir")
            commandLine.outputFolder = fileFromArgument(value());
        else if (name == "--format")
            commandLine.outputExtension = parseFormat(value());
        else if (name == "--plot")
            commandLine.plot = parsePlot(value());
        else if (name == "--preset")
            commandLine.preset = fileToRead(fileNamedByArgument(name + " ", value()));
        else if (name == "--save-preset")
            commandLine.savePreset = fileNamedByArgument(name + " ", value());
        else if (name == "--block-size")
            options.blockSize = readCount(name, value(), 1, maxBlockSize);
        else if (name == "--jobs" || name == "-j")
            commandLine.threads = readCount(name, value(), 1, maxJobs);
        else if (name == "--bits")
            options.sampleFormat = parseBits(value());
        else if (name == "--quality")
            options.vorbisQuality = readCount(name, value(), 0, maxVorbisQuality);
        else if (name == "--normalize")
            options.normalizeTarget = parseNormalizeTarget(value());
        else if (name == "--automate")
            commandLine.automation = fileToRead(fileNamedByArgument(name + " ", value()));
        else
            return false;
        return true;
    }

    static void readOutput(CommandLine& commandLine, const juce::String& text)
    {
        commandLine.writesStandardOutput = text == "-";
        commandLine.outputFile = fileNamedByArgument("-o ", text);
    }

    // The picture is a PNG, and a name that says otherwise would mislead whoever opens it.
    static juce::File parsePlot(const juce::String& text)
    {
        const auto plot = fileNamedByArgument("--plot ", text);
        if (!plot.hasFileExtension(plotExtension))
            throw usageError("--plot " + quotedText(text) + ": the picture is PNG, so the name must end in " +
                             plotExtension);
        return plot;
    }

    // The extensions the renderer writes, without their dot, as sox's -t takes them.
    static juce::String parseFormat(const juce::String& text)
    {
        const auto writable = AudioFileFormats().writableExtensions();
        const auto extension = "." + text.trim().toLowerCase();
        if (writable.contains(extension))
            return extension;
        juce::StringArray names;
        for (const auto& each : writable)
            names.add(each.substring(1));
        throw usageError("--format: '" + text + "' is not a format the renderer writes (expected " +
                         names.joinIntoString(", ") + ")");
    }

    static double parseNormalizeTarget(const juce::String& text)
    {
        const auto reading = readFiniteNumber(text);
        if (!reading.has_value())
            throw usageError("--normalize: '" + text +
                             "' is not a number (expected a peak in dBFS, 0 or below)");
        if (*reading > 0.0)
            throw usageError("--normalize: " + text.trim() +
                             " dBFS is above full scale (expected 0 or below)");
        return *reading;
    }

    SampleFormat parseBits(const juce::String& text)
    {
        if (const auto format = parseSampleFormat(text.trim()))
            return *format;
        throw usageError("--bits: '" + text + "' is not a bit depth (expected 16, 24 or 32f)");
    }

    juce::String value()
    {
        if (inlineValue)
            return *inlineValue;
        if (next >= arguments.size())
            throw usageError(currentOption + " needs a value");
        return arguments[next++];
    }

    const juce::StringArray& arguments;
    int next = 0;
    bool onlyFilesFollow = false;
    std::optional<juce::String> inlineValue;
    juce::String currentOption;
    juce::StringArray requested;
    juce::StringArray given;
    bool askedForHelp = false;
};

// An option a command would ignore is refused rather than silently dropped: a script that
// passes it expects it to do something.
void refuseUnused(const juce::String& command, const juce::StringArray& givenOptions,
                  std::initializer_list<const char*> unused)
{
    for (const auto* option : unused)
        if (givenOptions.contains(option))
            throw usageError(command + " does not use " + option);
}

void checkDemo(const CommandLine& commandLine, const juce::StringArray& givenOptions)
{
    if (!commandLine.inputs.isEmpty() || commandLine.outputFile || commandLine.outputFolder ||
        commandLine.plot)
        throw usageError("--demo makes its own files: give no input, -o, --out-dir or --plot with it");
    // The demo renders one WAV file into its own folder, replacing its earlier files, and prints
    // what it wrote (--quiet: only its summary).
    refuseUnused("--demo", givenOptions,
                 {"--save-preset", "--quality", "--json", "--jobs", "-j", "--force", "-f", "--no-clobber",
                  "-n", "--format"});
}

// Saving a preset renders nothing: it takes the parameters, a preset to start from, whether to
// replace or keep an existing file and whether to say so, and nothing else.
void checkSavePreset(const juce::StringArray& givenOptions)
{
    refuseUnused("--save-preset without an input", givenOptions,
                 {"--automate", "--bits", "--quality", "--normalize", "--block-size", "--multi-mono",
                  "--jobs", "-j", "--json", "--format"});
}

void checkDescribe(const CommandLine& commandLine, const juce::StringArray& givenOptions)
{
    if (!commandLine.inputs.isEmpty() || givenOptions.size() > 1)
        throw usageError("--describe takes no files and no other options");
}

// Standard input and output carry one file's audio, and a terminal is no place for it.
void checkStandardStreams(const CommandLine& commandLine, bool standardOutputIsATerminal,
                          bool standardInputIsATerminal)
{
    const int numInputs = commandLine.inputs.size();
    if (commandLine.readsStandardInput && (numInputs > 1 || commandLine.outputFolder))
        throw usageError(
            "'-' (standard input) is one file: it cannot be combined with other inputs or --out-dir");
    if (commandLine.readsStandardInput && standardInputIsATerminal)
        throw usageError("'-' reads audio from standard input, which is a terminal; pipe a file into it");
    if (commandLine.writesStandardOutput && standardOutputIsATerminal)
        throw usageError(
            "-o - writes audio to standard output, which is a terminal; pipe it into a program or "
            "give a file name");
}

void checkRender(const CommandLine& commandLine)
{
    const int numInputs = commandLine.inputs.size();
    if (commandLine.outputFile && commandLine.outputFolder)
        throw usageError("give either -o FILE or --out-dir DIR, not both");
    if (commandLine.outputExtension && !commandLine.outputFolder)
        throw usageError(
            "--format names the format of an --out-dir batch; with -o the name's extension gives it");
    if (numInputs == 0 && (commandLine.outputFile || commandLine.outputFolder || commandLine.plot))
        throw usageError("no input file given");
    if (numInputs > 0 && !commandLine.outputFile && !commandLine.outputFolder)
        throw usageError("where should the result go? Give -o FILE, or --out-dir DIR for several files");
    if (numInputs > 1 && commandLine.outputFile)
        throw usageError("-o names one output file; for " + juce::String(numInputs) +
                         " inputs use --out-dir DIR");
    if (numInputs > 1 && commandLine.plot)
        throw usageError("--plot draws one file; it cannot be used with " + juce::String(numInputs) +
                         " inputs");
}

Command chooseCommand(const CommandLine& commandLine, const juce::StringArray& requested)
{
    if (requested.contains("--describe"))
        return Command::describe;
    if (requested.contains("--demo"))
        return Command::demo;
    if (commandLine.inputs.isEmpty() && commandLine.savePreset && !commandLine.outputFile &&
        !commandLine.outputFolder && !commandLine.plot)
        return Command::savePreset;
    return Command::render;
}
} // namespace

std::FILE* humanTextStream(const CommandLine& commandLine)
{
    return commandLine.writesStandardOutput || commandLine.json ? stderr : stdout;
}

bool jsonOwnsStandardError(const CommandLine& commandLine)
{
    return commandLine.json && commandLine.writesStandardOutput;
}

std::FILE* jsonStream(const CommandLine& commandLine)
{
    return jsonOwnsStandardError(commandLine) ? stderr : stdout;
}

CommandLine parseCommandLine(const juce::StringArray& arguments, bool standardOutputIsATerminal,
                             bool standardInputIsATerminal)
{
    CommandLine commandLine;
    commandLine.threads = defaultThreads();
    commandLine.demoFolder = fileFromArgument("demo");

    // Asking for help or the version wins over anything else on the line, even a mistake.
    for (const auto& argument : arguments)
    {
        if (argument == "--")
            break;
        if (argument == "--help" || argument == "-h" || argument == "--version")
        {
            commandLine.command = argument == "--version" ? Command::version : Command::help;
            return commandLine;
        }
    }

    ArgumentReader reader(arguments);
    reader.run(commandLine);
    if (reader.helpAsked())
    {
        commandLine.command = Command::help;
        return commandLine;
    }
    commandLine.command = chooseCommand(commandLine, reader.requestedFlags());

    if (commandLine.command == Command::demo)
        checkDemo(commandLine, reader.givenOptions());
    else if (commandLine.command == Command::describe)
        checkDescribe(commandLine, reader.givenOptions());
    else if (commandLine.command == Command::savePreset)
        checkSavePreset(reader.givenOptions());
    if (commandLine.options.replaceExisting && commandLine.keepExisting)
        throw usageError(
            "give either --force (replace outputs that exist) or --no-clobber (keep them), not both");
    if (commandLine.command == Command::render)
    {
        if (commandLine.inputs.isEmpty() && !commandLine.outputFile && !commandLine.outputFolder &&
            !commandLine.plot)
            throw usageError("no input files");
        checkRender(commandLine);
        checkStandardStreams(commandLine, standardOutputIsATerminal, standardInputIsATerminal);
    }
    return commandLine;
}
} // namespace corvath::cli
