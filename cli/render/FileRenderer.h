#pragma once

#include "audio/AudioFileFormats.h"
#include "render/RenderJob.h"
#include "render/RenderSummary.h"

#include <JuceHeader.h>

#include <functional>

namespace corvath::cli
{
/** Called after every chunk of a render with the number of frames just finished. */
using ProgressCallback = std::function<void(juce::int64 framesDone)>;

/**
    Renders one file through the plug-in, streaming it chunk by chunk so that files of any
    length fit in memory. The output (and the picture, if asked for) appear under their
    names only when complete; on any failure this throws and leaves nothing behind.
*/
RenderSummary renderFile(const RenderJob& job, const RenderOptions& options, AudioFileFormats& formats,
                         const ProgressCallback& progress = {});

/** The frames one chunk holds: a whole number of blocks, so that chunks never split one. */
int framesPerChunk(int blockSize);
} // namespace corvath::cli
