// processBlock per frame against its floor: the two followers' recurrences alone over the same
// detector signal. Everything else in the block is independent from sample to sample and should
// cost little next to that serial chain. Run with scripts/bench.sh.
#include "BenchmarkMaterial.h"
#include "PluginProcessor.h"
#include "RatioReporter.h"
#include "dsp/BlockExp2.h"
#include "dsp/TransientEngine.h"

#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include <array>
#include <string>

namespace
{
using corvath::bench::Material;

enum class Automation
{
    none,
    everyBlock // one parameter moves before every block, cycling through all five
};

struct Setting
{
    const juce::String& id;
    float value;
};

// Typical settings: a clear boost, a little speed, a drum-length release, unity trims.
const std::array<Setting, 5> typicalSettings{
    {{punchID, 50.0f}, {speedID, 30.0f}, {releaseID, 100.0f}, {inputID, 0.0f}, {outputID, 0.0f}}};

void setParameter(TarvikAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameters.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

void setLayout(TarvikAudioProcessor& processor, int numChannels)
{
    processor.setBusesLayout(corvath::busesLayoutFor(numChannels));
}

// Moves one parameter a little off its typical value and back, a different one each block,
// so that every smoothed value keeps ramping.
void automate(TarvikAudioProcessor& processor, int64_t blockIndex)
{
    const auto& setting = typicalSettings[static_cast<size_t>(blockIndex % 5)];
    const float offset = (blockIndex / 5) % 2 == 0 ? 1.0f : 0.0f;
    setParameter(processor, setting.id, setting.value + offset);
}

void reportPerFrame(benchmark::State& state, int blockSize)
{
    state.counters[corvath::bench::perFrameCounter] =
        benchmark::Counter(static_cast<double>(state.iterations()) * blockSize,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void processBlockBenchmark(benchmark::State& state, const Material& material, int blockSize,
                           Automation automation)
{
    const int numChannels = material.numChannels();
    TarvikAudioProcessor processor;
    setLayout(processor, numChannels);
    for (const auto& setting : typicalSettings)
        setParameter(processor, setting.id, setting.value);
    processor.prepareToPlay(corvath::bench::materialSampleRate, blockSize);

    juce::AudioBuffer<float> buffer(numChannels, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    int64_t blockIndex = 0;

    for (auto _ : state)
    {
        // Fresh input every block: processing the same block again would feed back the boost.
        for (int channel = 0; channel < numChannels; ++channel)
            material.read(channel, position, buffer.getWritePointer(channel), blockSize);
        if (automation == Automation::everyBlock)
            automate(processor, blockIndex++);

        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getWritePointer(0));
        benchmark::ClobberMemory();

        position += blockSize;
        if (position == material.cycleLength)
            position = 0;
    }
    reportPerFrame(state, blockSize);
}

// The serial part alone: both followers, configured as the processor configures them at these
// settings, advanced by the same inline step over the processor's detector signal, under the
// same flush-to-zero mode.
void followerFloorBenchmark(benchmark::State& state, const std::vector<float>& detector, int blockSize)
{
    using Engine = corvath::TransientEngine;
    const float releaseMs = typicalSettings[static_cast<size_t>(corvath::ParameterIndex::release)].value;
    EnvelopeShaper fast;
    EnvelopeShaper2 slow;
    fast.attackMs = Engine::fastAttackMs;
    fast.releaseMs = releaseMs;
    fast.prepareForPlayback(static_cast<float>(corvath::bench::materialSampleRate));
    slow.attackMs = Engine::slowAttackMs;
    slow.releaseMs = releaseMs;
    slow.prepareForPlayback(static_cast<float>(corvath::bench::materialSampleRate));

    const juce::ScopedNoDenormals noDenormals;
    size_t position = 0;
    for (auto _ : state)
    {
        const float* block = detector.data() + position;
        for (int i = 0; i < blockSize; ++i)
        {
            fast.advance(block[i]);
            slow.advance(block[i]);
        }
        benchmark::DoNotOptimize(fast.envelope);
        benchmark::DoNotOptimize(slow.envelope);

        position += static_cast<size_t>(blockSize);
        if (position == detector.size())
            position = 0;
    }
    reportPerFrame(state, blockSize);
}

// The 2^t pass alone, each kernel this CPU runs, over boosts that are never zero (the worst
// case: no vector of a silent stretch skips the arithmetic).
void exp2KernelBenchmark(benchmark::State& state, corvath::Exp2Kernel kernel)
{
    constexpr int blockSize = 512;
    std::vector<float> exponents(blockSize), results(blockSize);
    juce::Random random(1);
    for (auto& t : exponents)
        t = 0.001f + random.nextFloat() * 8.0f;

    const juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        corvath::exp2BlockWith(kernel, exponents.data(), results.data(), blockSize);
        benchmark::DoNotOptimize(results.data());
        benchmark::ClobberMemory();
    }
    reportPerFrame(state, blockSize);
}

void registerExp2Kernels()
{
    for (const auto kernel : corvath::allExp2Kernels)
        if (corvath::exp2KernelIsSupported(kernel))
            benchmark::RegisterBenchmark(
                (std::string("exp2Block/") + corvath::exp2KernelName(kernel)).c_str(),
                [kernel](benchmark::State& state) { exp2KernelBenchmark(state, kernel); });
}

struct Materials
{
    Material stereo = corvath::bench::makeVariedMaterial(2);
    Material mono = corvath::bench::makeVariedMaterial(1);
    Material stereoSilence = corvath::bench::makeBurstThenSilence(2);
    std::vector<float> stereoDetector = corvath::bench::detectorOf(stereo);
    std::vector<float> monoDetector = corvath::bench::detectorOf(mono);
    std::vector<float> stereoSilenceDetector = corvath::bench::detectorOf(stereoSilence);
};

void registerProcessBlock(const std::string& name, const Material& material, int blockSize,
                          Automation automation = Automation::none)
{
    benchmark::RegisterBenchmark(name.c_str(), [&material, blockSize, automation](benchmark::State& state)
                                 { processBlockBenchmark(state, material, blockSize, automation); });
}

void registerFloor(const std::string& name, const std::vector<float>& detector)
{
    constexpr int floorBlockSize = 512;
    benchmark::RegisterBenchmark(name.c_str(), [&detector](benchmark::State& state)
                                 { followerFloorBenchmark(state, detector, floorBlockSize); });
}

void registerAll(const Materials& materials)
{
    registerFloor("floor/stereo/varied", materials.stereoDetector);
    registerFloor("floor/mono/varied", materials.monoDetector);
    registerFloor("floor/stereo/silence", materials.stereoSilenceDetector);

    for (int blockSize : {32, 64, 512, 4096})
    {
        const std::string size = std::to_string(blockSize);
        registerProcessBlock("processBlock/stereo/varied/" + size, materials.stereo, blockSize);
        registerProcessBlock("processBlock/mono/varied/" + size, materials.mono, blockSize);
    }

    registerProcessBlock("processBlock/stereo/silence/512", materials.stereoSilence, 512);
    registerProcessBlock("processBlock/stereo/automated/512", materials.stereo, 512, Automation::everyBlock);
    registerProcessBlock("processBlock/stereo/automated/32", materials.stereo, 32, Automation::everyBlock);
    registerExp2Kernels();
}
} // namespace

int main(int argc, char** argv)
{
    // The processor's parameter tree expects the framework's message machinery to exist.
    const juce::ScopedJuceInitialiser_GUI framework;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    const Materials materials;
    registerAll(materials);

    corvath::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
