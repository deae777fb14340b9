#pragma once

#include "ParameterSettings.h"
#include "SampleFormat.h"

#include <JuceHeader.h>

#include <optional>

namespace corvath::cli
{
/** How every file of a run is rendered. */
struct RenderOptions
{
    ParameterSettings settings;
    std::optional<SampleFormat> sampleFormat; // empty: the input's own depth
    int blockSize = 512;
    bool multiMono = false;
    bool replaceExisting = false;
};

/** One file to render: where from, where to, and where its picture goes if anywhere. */
struct RenderJob
{
    juce::File input;
    juce::File output;
    std::optional<juce::File> plot;
};
} // namespace corvath::cli
