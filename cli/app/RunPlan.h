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

/** Whether two paths name the same file, through links and relative parts. */
bool isSameFile(const juce::File& a, const juce::File& b);
} // namespace corvath::cli
