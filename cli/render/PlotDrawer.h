#pragma once

#include "render/WaveformOverview.h"

#include <JuceHeader.h>

namespace corvath::cli
{
/** What the picture of one render shows. */
struct PlotContent
{
    juce::String title;      // which file became which
    juce::String settings;   // the parameter values used
    juce::String statistics; // peak and crest factor before and after
    const WaveformOverview& before;
    const WaveformOverview& after;
    double durationSeconds;
};

/** The size of the picture and how many columns of waveform it has room for. */
constexpr int plotWidth = 1600;
constexpr int plotHeight = 900;
int plotColumns();

/** Input and output waveforms one above the other on a shared time axis, with the gain
    applied underneath, drawn in software: no display is needed. */
juce::Image drawPlot(const PlotContent& content);

/** The picture is PNG, and its name says so. */
inline constexpr const char* plotExtension = ".png";

/** Encodes the picture as PNG into the file; throws a processing failure if it cannot. */
void writePng(const juce::Image& image, const juce::File& file);
} // namespace corvath::cli
