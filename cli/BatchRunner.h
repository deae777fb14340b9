#pragma once

#include "CliError.h"
#include "RenderJob.h"
#include "TerminalProgress.h"

#include <vector>

namespace corvath::cli
{
/**
    Renders every job, up to `jobs` at a time, each with its own processor. A file that
    fails is reported and the others still finish. Summary lines and errors appear in
    the order of the inputs, whichever file finishes first.
*/
ExitStatus runBatch(const std::vector<RenderJob>& jobs, const RenderOptions& options, int parallelJobs,
                    TerminalProgress& progress);

/** The frames of all inputs that can be opened, to size a progress bar. */
juce::int64 totalFrames(const std::vector<RenderJob>& jobs);

/** Prints the error the way the whole program does: "corvath-render: error: ..." */
juce::String errorLine(const juce::String& message);
} // namespace corvath::cli
