#pragma once

#include "app/CommandLine.h"
#include "audio/AudioFileFormats.h"
#include "render/RenderJob.h"

#include <vector>

namespace corvath::cli
{
/** Turns the command line into one job per input, refusing, before anything is touched,
    every plan that would overwrite an input or write two results to one name. */
std::vector<RenderJob> planJobs(const CommandLine& commandLine, AudioFileFormats& formats);

/** The same refusal for a run that only saves a preset: never over the preset or the
    automation file it reads. */
void checkSavePresetPlan(const CommandLine& commandLine);
} // namespace corvath::cli
