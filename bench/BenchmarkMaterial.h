#pragma once

#include <vector>

namespace corvath::bench
{
/** Test signals for the benchmarks, one vector of samples per channel. */
using Channels = std::vector<std::vector<float>>;

/** Long enough (about 12 s at 44.1 kHz) for the followers to see every kind of passage, and a
    multiple of every benchmarked block size, so that blocks tile the material exactly. */
constexpr int materialLength = 1 << 19;
constexpr double materialSampleRate = 44100.0;

/** Noise bursts over a low noise floor, then a drum-like train of decaying low sines with clicks. */
Channels makeVariedMaterial(int numChannels);

/** One burst of noise, then silence for the rest of the material: the envelopes decay for
    seconds, down to where flush-to-zero stops them. */
Channels makeBurstThenSilence(int numChannels);

/** The detector the processor derives at 0 dB input trim: |mean of the first two channels|. */
std::vector<float> detectorOf(const Channels& channels);
} // namespace corvath::bench
