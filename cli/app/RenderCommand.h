#pragma once

#include "app/CommandLine.h"
#include "common/CliError.h"

namespace corvath::cli
{
/** Reads the preset and the automation file the command line names into its options. Their
    files are checked only now, after the whole line: a bad file is a processing failure, not a
    usage error. */
CommandLine withSettingsFiles(CommandLine commandLine);

/** Renders the inputs: one file, standard input, or a batch into a folder; writes the preset
    too when --save-preset is given. */
ExitStatus runRender(const CommandLine& commandLine);

/** Only writes the preset for the settings given. */
ExitStatus runSavePreset(const CommandLine& commandLine);
} // namespace corvath::cli
