#pragma once

#include <vector>

namespace corvath::bench
{
/** Test signals for the benchmarks, one vector of samples per channel. */
using Channels = std::vector<std::vector<float>>;

constexpr double materialSampleRate = 44100.0;

/**
    A signal that repeats every cycleLength samples: the stored samples, then silence up to
    the end of the cycle. Keeping only what is not silent keeps the benchmark's own copying
    in the cache, so it adds little to what is measured.
*/
struct Material
{
    Channels samples;
    int cycleLength;

    int numChannels() const { return static_cast<int>(samples.size()); }
    /** Writes numSamples samples of one channel, from position in the cycle on. */
    void read(int channel, int position, float* destination, int numSamples) const;
};

/** Noise bursts over a low noise floor, then a drum-like train of decaying low sines with clicks;
    about 1.5 s, a multiple of every benchmarked block size. */
Material makeVariedMaterial(int numChannels);

/** One 200 ms burst of noise, then about 11.7 s of silence: the envelopes decay for seconds,
    down to where flush-to-zero stops them, before the next burst. */
Material makeBurstThenSilence(int numChannels);

/** The detector the processor derives at 0 dB input trim, |mean of the first two channels|,
    over one whole cycle. */
std::vector<float> detectorOf(const Material& material);
} // namespace corvath::bench
