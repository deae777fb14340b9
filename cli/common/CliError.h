#pragma once

#include "common/DisplayPath.h"

#include <JuceHeader.h>

#include <stdexcept>

namespace corvath::cli
{
/** The exit statuses scripts can rely on. */
enum class ExitStatus
{
    success = 0,
    processingFailure = 1, // missing or unreadable input, unusable preset, refused or unwritable output
    usageError = 2         // the command line itself is wrong: nothing was touched
};

/** A failure that ends the run, or one file of a batch, with a message for the user. */
class CliError : public std::runtime_error
{
public:
    CliError(ExitStatus exitStatus, const juce::String& message)
        : std::runtime_error(message.toStdString()), status(exitStatus)
    {
    }

    juce::String message() const { return juce::String::fromUTF8(what()); }

    ExitStatus status;
};

inline CliError usageError(const juce::String& message)
{
    return {ExitStatus::usageError, message};
}

inline CliError processingFailure(const juce::String& message)
{
    return {ExitStatus::processingFailure, message};
}

} // namespace corvath::cli
