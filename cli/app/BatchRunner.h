#pragma once

#include "app/ReportLines.h"
#include "app/TerminalProgress.h"
#include "common/CliError.h"
#include "render/RenderJob.h"

#include <cstdio>
#include <vector>

namespace corvath::cli
{
/** How each file's outcome is reported. */
struct ReportStyle
{
    bool json = false;                    // one JSON line per file in place of the summary
    std::FILE* stream = stdout;           // where the summaries or JSON lines go
    StartingValues startingValues{};      // resolved once before any file starts
    bool skipExisting = false;            // --no-clobber: a file whose output exists is skipped, reported
    bool humanTextOnStandardError = true; // false when standard error carries only the JSON lines
};

/**
    Renders every job, up to `threads` at a time, each with its own processor. A file that
    fails is reported and the others still finish. Summary lines and errors appear in
    the order of the inputs, whichever file finishes first.
*/
ExitStatus runBatch(const std::vector<RenderJob>& jobs, const RenderOptions& options, int threads,
                    TerminalProgress& progress, const ReportStyle& style);

/** The frames of all inputs that can be opened, to size a progress bar. */
juce::int64 totalFrames(const std::vector<RenderJob>& jobs);
} // namespace corvath::cli
