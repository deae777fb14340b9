/*
 * Builds repeatable test signals for the benchmarks and the detector signal derived from them.
 * Each generator fills one seeded sample vector per channel and sets the cycle length.
 * Material::read then serves any stretch of a cycle, filling with zeros past the stored samples.
 * detectorOf reads one whole cycle through read, so those zeros are part of the detector too.
 */
#include "BenchmarkMaterial.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace corvath::bench
{
namespace
{
constexpr double pi = 3.14159265358979323846;

float burstSample(int index, std::mt19937& random)
{
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    // Time counts from sample 0, so the burst grid starts there: index 1000 is 22.7 ms in and gets
    // 0.7, while index 2000 is 45.4 ms in and gets 0.02.
    const double seconds = index / materialSampleRate;
    // 30 ms bursts every 250 ms over a noise floor 31 dB down.
    const bool inBurst = std::fmod(seconds, 0.25) < 0.03;
    return (inBurst ? 0.7f : 0.02f) * noise(random);
}

float drumSample(int index, float level)
{
    // A kick-like decaying 60 Hz sine with a 1 ms click, every 300 ms.
    const double local = std::fmod(index / materialSampleRate, 0.3);
    // The body decays by exp(-18 t), so 100 ms after each hit it is down to about 0.165 of its
    // starting level.
    const double body = 0.9 * std::exp(-local * 18.0) * std::sin(2.0 * pi * 60.0 * local);
    const double click = local < 0.001 ? 0.5 : 0.0;
    return level * static_cast<float>(body + click);
}
} // namespace

void Material::read(int channel, int position, float* destination, int numSamples) const
{
    const auto& stored = samples[static_cast<size_t>(channel)];
    // Clamped to 0..numSamples, so a read that runs past the stored samples copies what is left
    // and zero-fills the rest of destination.
    const int available = std::clamp(static_cast<int>(stored.size()) - position, 0, numSamples);
    std::copy(stored.begin() + position, stored.begin() + position + available, destination);
    std::fill(destination + available, destination + numSamples, 0.0f);
}

Material makeVariedMaterial(int numChannels)
{
    constexpr int length = 1 << 16;
    Material material{{}, length};
    for (int channel = 0; channel < numChannels; ++channel)
    {
        std::mt19937 random(17u + static_cast<unsigned>(channel));
        std::vector<float> samples(static_cast<size_t>(length));
        const float drumLevel = channel == 0 ? 1.0f : 0.8f;
        for (int i = 0; i < length; ++i)
            samples[static_cast<size_t>(i)] =
                i < length / 2 ? burstSample(i, random) : drumSample(i, drumLevel);
        material.samples.push_back(std::move(samples));
    }
    return material;
}

Material makeBurstThenSilence(int numChannels)
{
    const int burstLength = static_cast<int>(materialSampleRate * 0.2);
    Material material{{}, 1 << 19};
    for (int channel = 0; channel < numChannels; ++channel)
    {
        std::mt19937 random(29u + static_cast<unsigned>(channel));
        std::uniform_real_distribution<float> noise(-0.8f, 0.8f);
        std::vector<float> samples(static_cast<size_t>(burstLength));
        for (auto& sample : samples)
            sample = noise(random);
        material.samples.push_back(std::move(samples));
    }
    return material;
}

std::vector<float> detectorOf(const Material& material)
{
    Channels cycle(material.samples.size(), std::vector<float>(static_cast<size_t>(material.cycleLength)));
    for (int channel = 0; channel < material.numChannels(); ++channel)
        material.read(channel, 0, cycle[static_cast<size_t>(channel)].data(), material.cycleLength);

    std::vector<float> detector(static_cast<size_t>(material.cycleLength));
    for (size_t i = 0; i < detector.size(); ++i)
        detector[i] =
            cycle.size() >= 2 ? std::abs((cycle[1][i] + cycle[0][i]) * 0.5f) : std::abs(cycle[0][i]);
    return detector;
}
} // namespace corvath::bench
