#include "BenchmarkMaterial.h"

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
    const double seconds = index / materialSampleRate;
    // 30 ms bursts every 250 ms over a noise floor 31 dB down.
    const bool inBurst = std::fmod(seconds, 0.25) < 0.03;
    return (inBurst ? 0.7f : 0.02f) * noise(random);
}

float drumSample(int index, float level)
{
    // A kick-like decaying 60 Hz sine with a 1 ms click, every 300 ms.
    const double local = std::fmod(index / materialSampleRate, 0.3);
    const double body = 0.9 * std::exp(-local * 18.0) * std::sin(2.0 * pi * 60.0 * local);
    const double click = local < 0.001 ? 0.5 : 0.0;
    return level * static_cast<float>(body + click);
}
} // namespace

Channels makeVariedMaterial(int numChannels)
{
    Channels channels;
    for (int channel = 0; channel < numChannels; ++channel)
    {
        std::mt19937 random(17u + static_cast<unsigned>(channel));
        std::vector<float> samples(static_cast<size_t>(materialLength));
        const float drumLevel = channel == 0 ? 1.0f : 0.8f;
        for (int i = 0; i < materialLength; ++i)
            samples[static_cast<size_t>(i)] =
                i < materialLength / 2 ? burstSample(i, random) : drumSample(i, drumLevel);
        channels.push_back(std::move(samples));
    }
    return channels;
}

Channels makeBurstThenSilence(int numChannels)
{
    const int burstLength = static_cast<int>(materialSampleRate * 0.2);
    Channels channels;
    for (int channel = 0; channel < numChannels; ++channel)
    {
        std::mt19937 random(29u + static_cast<unsigned>(channel));
        std::uniform_real_distribution<float> noise(-0.8f, 0.8f);
        std::vector<float> samples(static_cast<size_t>(materialLength), 0.0f);
        for (int i = 0; i < burstLength; ++i)
            samples[static_cast<size_t>(i)] = noise(random);
        channels.push_back(std::move(samples));
    }
    return channels;
}

std::vector<float> detectorOf(const Channels& channels)
{
    std::vector<float> detector(channels[0].size());
    for (size_t i = 0; i < detector.size(); ++i)
        detector[i] = channels.size() >= 2 ? std::abs((channels[1][i] + channels[0][i]) * 0.5f)
                                           : std::abs(channels[0][i]);
    return detector;
}
} // namespace corvath::bench
