#pragma once

#include <JuceHeader.h>

namespace corvath::cli
{
/** The demo's loop: four bars of kick, snare and hi-hats in a small room, stereo. */
constexpr double demoSampleRate = 44100.0;

/** Synthesizes the loop. Deterministic: the same samples on every run, on every machine
    that rounds like this one, so the demo's files only change when this code does. */
juce::AudioBuffer<float> synthesizeDrumLoop();
} // namespace corvath::cli
