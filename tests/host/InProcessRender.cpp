// Renders audio through the plug-in's processor directly, in this process, from the same shared
// code the bundles link. The host tests compare what the built bundles produce with this.
//
// Usage: CorvathInProcessRender <channels> <sampleRate> <blockSize> <input.f32> <output.f32>
//                               [<block>:<parameterId>:<value> ...]
// Audio files are raw 32-bit floats, one channel after the other. Each change sets a parameter
// (in its own units) just before the given block, as host automation between blocks would; block
// -1 sets it before preparing, where a value starts without a ramp.

#include "BusLayout.h"
#include "HostedPlugin.h"

#include <JuceHeader.h>

#include <iostream>

namespace
{
using corvath::host::startingValuesBlock;

struct ParameterChange
{
    int block;
    juce::String id;
    float value;
};

struct RenderJob
{
    int numChannels = 0;
    double sampleRate = 0.0;
    int blockSize = 0;
    juce::File input, output;
    std::vector<ParameterChange> changes;
};

std::optional<RenderJob> parseArguments(const juce::StringArray& args)
{
    if (args.size() < 5)
        return std::nullopt;

    RenderJob job;
    // Text that is not a number reads as 0, so a bad channel count or block size fails the range
    // check at the end rather than here.
    job.numChannels = args[0].getIntValue();
    job.sampleRate = args[1].getDoubleValue();
    job.blockSize = args[2].getIntValue();
    job.input = juce::File::getCurrentWorkingDirectory().getChildFile(args[3]);
    job.output = juce::File::getCurrentWorkingDirectory().getChildFile(args[4]);

    for (int index = 5; index < args.size(); ++index)
    {
        // The change "3:punch:60" becomes block 3, id "punch", value 60. An id or value that
        // itself holds a colon gives more than three fields, so the whole command line is refused.
        const auto fields = juce::StringArray::fromTokens(args[index], ":", "");
        if (fields.size() != 3)
            return std::nullopt;
        job.changes.push_back({fields[0].getIntValue(), fields[1], fields[2].getFloatValue()});
    }

    if (job.numChannels < 1 || job.numChannels > 2 || job.blockSize < 1 || job.sampleRate <= 0.0)
        return std::nullopt;
    return job;
}

juce::AudioBuffer<float> readPlanar(const juce::File& file, int numChannels)
{
    juce::MemoryBlock data;
    file.loadFileAsData(data);
    // Samples per channel are the whole floats divided by the channel count, dropping any
    // remainder: 4000 bytes in stereo are 1000 floats, 500 per channel, and channel 1 starts at
    // float 500.
    const int numSamples = static_cast<int>(data.getSize() / sizeof(float)) / numChannels;

    juce::AudioBuffer<float> audio(numChannels, numSamples);
    const auto* samples = static_cast<const float*>(data.getData());
    for (int channel = 0; channel < numChannels; ++channel)
        audio.copyFrom(channel, 0, samples + channel * numSamples, numSamples);
    return audio;
}

void writePlanar(const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    // A juce::FileOutputStream opened on an existing file writes at its end, so the old output is
    // removed first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        out.write(audio.getReadPointer(channel), sizeof(float) * static_cast<size_t>(audio.getNumSamples()));
}

// Changes for this block are applied in their order on the command line, so a later change to the
// same id wins. An id that matches no ranged parameter is ignored. The value is given in the
// parameter's own units and converted to 0..1 here.
void applyChanges(juce::AudioProcessor& processor, const std::vector<ParameterChange>& changes, int block)
{
    for (const auto& change : changes)
    {
        if (change.block != block)
            continue;

        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
            if (ranged != nullptr && ranged->getParameterID() == change.id)
                ranged->setValueNotifyingHost(ranged->convertTo0to1(change.value));
        }
    }
}

void render(const RenderJob& job)
{
    std::unique_ptr<juce::AudioProcessor> processor{createPluginFilter()};

    // The layout and the starting values are set before prepareToPlay, which then prepares with
    // both.
    processor->setBusesLayout(corvath::busesLayoutFor(job.numChannels));
    applyChanges(*processor, job.changes, startingValuesBlock);
    processor->prepareToPlay(job.sampleRate, job.blockSize);

    auto audio = readPlanar(job.input, job.numChannels);
    juce::MidiBuffer midi;
    // With 1000 samples and blocks of 256 there are blocks 0 to 3, of lengths 256, 256, 256 and
    // 232.
    for (int start = 0, block = 0; start < audio.getNumSamples(); start += job.blockSize, ++block)
    {
        applyChanges(*processor, job.changes, block);
        const int length = std::min(job.blockSize, audio.getNumSamples() - start);
        // The view points into audio's own channels at offset start, so processing writes the
        // result in place, and audio is what gets written out.
        juce::AudioBuffer<float> view(audio.getArrayOfWritePointers(), job.numChannels, start, length);
        processor->processBlock(view, midi);
    }
    processor->releaseResources();

    writePlanar(job.output, audio);
}
} // namespace

int main(int argc, char* argv[])
{
    // Sets up the framework for the processor's whole lifetime.
    const juce::ScopedJuceInitialiser_GUI framework;

    juce::StringArray args;
    for (int index = 1; index < argc; ++index)
        args.add(juce::String::fromUTF8(argv[index]));

    const auto job = parseArguments(args);
    if (!job.has_value())
    {
        std::cerr << "usage: CorvathInProcessRender <channels> <sampleRate> <blockSize> <input.f32> "
                     "<output.f32> [<block>:<parameterId>:<value> ...]\n";
        // Exit code 2 marks a bad command line, as distinct from 0 for a finished render.
        return 2;
    }

    render(*job);
    return 0;
}
