#pragma once

#include "render/RenderJob.h"

#include <JuceHeader.h>

#include <cstdio>
#include <optional>

namespace corvath::cli
{
/** What a run does. */
enum class Command
{
    render,     // shape one file, or a batch into a folder
    savePreset, // only write the preset for the settings given
    demo,       // synthesize, shape and draw the built-in demo
    describe,   // print what hosts see of the plug-in, as JSON
    version,
    help
};

/** The command line, read but not yet checked against the file system. */
struct CommandLine
{
    Command command = Command::help;
    juce::Array<juce::File> inputs;
    juce::StringArray inputArguments; // each input as typed, for scripts to match results by
    std::optional<juce::File> outputFile;
    std::optional<juce::File> outputFolder;
    std::optional<juce::File> plot;
    std::optional<juce::File> preset;
    std::optional<juce::File> savePreset;
    std::optional<juce::File> automation;        // read later, with the preset
    std::optional<juce::String> outputExtension; // --format: ".flac", every output of a batch
    bool readsStandardInput = false;             // the input is "-"
    bool writesStandardOutput = false;           // the output is "-o -"
    bool json = false;
    juce::File demoFolder;
    RenderOptions options; // the preset is loaded later: a bad file is not a usage error
    int threads = 1;       // --jobs: files rendered at once
    bool quiet = false;
    bool keepExisting = false; // --no-clobber: an output that exists is skipped, not an error
};

/** Reads the arguments (without the program name); throws a usage error for anything wrong.
    Whether standard output is a terminal decides if "-o -" is allowed. */
CommandLine parseCommandLine(const juce::StringArray& arguments, bool standardOutputIsATerminal = false,
                             bool standardInputIsATerminal = false);

/** Where the human lines go: standard error when standard output carries audio or JSON. */
std::FILE* humanTextStream(const CommandLine& commandLine);

/** Whether standard error carries JSON lines and nothing else: --json while standard output
    carries audio. A script then reads every line of it as JSON; the warnings and errors a person
    would read there are in the objects. */
bool jsonOwnsStandardError(const CommandLine& commandLine);

/** Where the JSON lines go: standard output, or standard error when it carries audio. */
std::FILE* jsonStream(const CommandLine& commandLine);
} // namespace corvath::cli
