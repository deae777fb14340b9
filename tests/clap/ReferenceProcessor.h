#pragma once

// The product's processor driven directly, from the same shared code the .clap links: the
// reference its audio must equal bit for bit. It is driven as the framework's VST3 client drives
// it: values set between blocks, each block one processBlock call.

#include <JuceHeader.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace corvath::clap::test
{
class ReferenceProcessor
{
public:
    explicit ReferenceProcessor(int numChannels);

    /** Sets a parameter, in its own units, as a host does between two blocks. */
    void set(int parameterIndex, float value);
    void prepare(double sampleRate, int maxBlockSize);
    /** Processes frames [start, start + frames) of audio in place, as one block. */
    void process(std::vector<std::vector<float>>& audio, int start, int frames);
    std::vector<uint8_t> state();

private:
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::MidiBuffer noMidi;
};
} // namespace corvath::clap::test
