#pragma once

#include "RenderJob.h"

#include <JuceHeader.h>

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
    std::optional<juce::File> outputFile;
    std::optional<juce::File> outputFolder;
    std::optional<juce::File> plot;
    std::optional<juce::File> preset;
    std::optional<juce::File> savePreset;
    juce::File demoFolder;
    RenderOptions options; // the preset is loaded later: a bad file is not a usage error
    int jobs = 1;
    bool quiet = false;
};

/** Reads the arguments (without the program name); throws a usage error for anything wrong. */
CommandLine parseCommandLine(const juce::StringArray& arguments);
} // namespace corvath::cli
