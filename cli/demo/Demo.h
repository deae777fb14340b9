#pragma once

#include "app/CommandLine.h"
#include "common/CliError.h"

namespace corvath::cli
{
/** The settings the demo renders with unless options or a preset say otherwise. */
ParameterSettings demoSettings();

/**
    Synthesizes the demo loop, writes it as the dry file, renders it into the shaped file
    with its picture, and prints what it wrote. Each run replaces the demo's own earlier
    files and nothing else.
*/
ExitStatus runDemo(const CommandLine& commandLine);
} // namespace corvath::cli
