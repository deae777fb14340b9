#pragma once

#include "PluginProcessor.h"

#include <lv2/core/lv2.h>

#include <array>
#include <memory>

namespace corvath::lv2
{
/**
    The processor as every descriptor of the bundle runs it: audio ports in and out per channel,
    parameter values handed over on the audio thread, blocks of any length from one frame on.
    The descriptors differ only in how the values reach it (control ports or patch messages).
*/
class Lv2ProcessorRunner
{
public:
    Lv2ProcessorRunner(int numChannels, double sampleRate, const LV2_Feature* const* features);

    int getNumChannels() const noexcept { return numChannels; }
    void connectAudioInput(int channel, const float* data) noexcept;
    void connectAudioOutput(int channel, float* data) noexcept;

    /** Hands a value to a parameter unless it is the value last handed to it (compared as bits,
        so that a NaN left on a port is not a new change on every block). Audio thread, or before
        prepare(). */
    void setParameter(ParameterIndex index, float value) noexcept;
    /** Readies the processor for audio. No audio is processed until the next process(): the values
        handed over until then, there included, start without a ramp. Not on the audio thread. */
    void prepare();
    /** Shapes numFrames of the inputs into the outputs. Every input is read before any output is
        written, so a host may hand any input's buffer to any output. */
    void process(uint32_t numFrames) noexcept;
    /** Copies the inputs to the outputs untouched, as the host's bypass asks; reads like process(). */
    void passThrough(uint32_t numFrames) noexcept;

    TarvikAudioProcessor& getProcessor() noexcept { return *processor; }

private:
    bool audioConnected() const noexcept;
    template <typename Work> void inChunks(uint32_t numFrames, Work&& work) noexcept;
    void readInputs(uint32_t offset, int numFrames) noexcept;
    void writeOutputs(uint32_t offset, int numFrames) noexcept;

    // First, so that the framework is ready before the processor is built and stays until after
    // it is gone.
    juce::ScopedJuceInitialiser_GUI framework;
    std::unique_ptr<TarvikAudioProcessor> processor;
    const int numChannels;
    const double sampleRate;
    const int maximumBlockSize;

    std::array<float, numParameters> takenValues{};
    std::array<const float*, 2> audioInputs{};
    std::array<float*, 2> audioOutputs{};
    // The inputs of one chunk, where the processor works in place: a host may alias any input
    // with any output (the plug-in does not declare lv2:inPlaceBroken), so no output is written
    // before every input is read.
    juce::AudioBuffer<float> chunk;
    // Set by prepare(), cleared by the first process() after it.
    bool startingValuesPending = false;
    juce::MidiBuffer noMidi;
};
} // namespace corvath::lv2
