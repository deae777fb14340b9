/*
 * Hosts the built plug-in bundles through the framework's plug-in formats and supplies what the
 * hosted tests need to compare them with the in-process processor. scan and instantiate find and
 * create an instance the way a DAW does. processThrough then drives that instance block by block,
 * applying parameter changes and bypass. processInProcess writes the same input to a temporary
 * planar float file, runs the reference render program on it and reads its output back. Each
 * FormatUnderTest carries how its format maps parameter IDs and wraps saved state, and the unwrap
 * functions reduce the host's container to the plug-in's own blob through leadingPluginBlob.
 */
#include "HostedPlugin.h"

#include "BusLayout.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace corvath::host
{
// The table is in host order, and normalised, processThrough and processInProcess all index it by
// ParameterChange::parameterIndex. Reordering it changes which parameter every change and every
// test row addresses.
const ParameterRange parameterRanges[5] = {
    {"punch", 0.0f, 100.0f},  {"speed", 0.0f, 100.0f},   {"release", 5.0f, 300.0f},
    {"input", -24.0f, 24.0f}, {"output", -24.0f, 24.0f},
};

namespace
{
// The bundle the build made, unless the environment names another copy: the install tests
// point the host at the bundle `cmake --install` put in place.
juce::File bundle(const char* environmentVariable, const char* built)
{
    // If the variable is set, it wins over the build path, even when it is empty.
    const auto* elsewhere = std::getenv(environmentVariable);
    return juce::File(juce::String::fromUTF8(elsewhere != nullptr ? elsewhere : built));
}

// The VST3 wrapper's parameter IDs: the ID string's hash with the top bit cleared, because
// some hosts cannot cope with negative IDs.
juce::String vst3ParameterId(const juce::String& id)
{
    // The hash is reinterpreted as unsigned and its top bit is masked off, so any hash at or above
    // 0x80000000 (a negative int) loses that bit. For example, 0x80000005 becomes "5". The result
    // is printed as a decimal string to match what findParameter compares against.
    return juce::String(static_cast<juce::uint32>(id.hashCode()) & 0x7fffffffu);
}

// Peels three layers off the host's save: a binary XML container tagged VST3PluginState, the
// base64 text of its IComponent child, and the wrapper's trailing bypass record. Any missing or
// malformed layer gives nullopt rather than a partial blob.
std::optional<juce::MemoryBlock> unwrapVst3State(const juce::MemoryBlock& hostState)
{
    const auto container =
        juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    if (container == nullptr || !container->hasTagName("VST3PluginState"))
        return std::nullopt;

    const auto* component = container->getChildByName("IComponent");
    if (component == nullptr)
        return std::nullopt;

    juce::MemoryBlock componentState;
    if (!componentState.fromBase64Encoding(component->getAllSubText().trim()))
        return std::nullopt;

    // The wrapper appends its own bypass record, ending in a marker, behind the plug-in's blob.
    const juce::String marker("JUCEPrivateData");
    // The marker is compared as raw bytes at the very end of the decoded block. A shorter block is
    // rejected first, so end - markerSize never points before the data.
    const auto markerSize = static_cast<size_t>(marker.length());
    const auto* end = static_cast<const char*>(componentState.getData()) + componentState.getSize();
    if (componentState.getSize() < markerSize ||
        std::memcmp(end - markerSize, marker.toRawUTF8(), markerSize) != 0)
        return std::nullopt;
    // Whatever the wrapper appended is dropped here, because leadingPluginBlob cuts at the length
    // the plug-in's own header declares.
    return leadingPluginBlob(componentState);
}

#if JUCE_PLUGINHOST_LV2
// The search is textual, not a Turtle parse. It takes the first "StateString" occurrence, the
// first double quote after it, and the next quote after that one. Whatever lies between the two
// quotes is decoded as base64.
std::optional<juce::MemoryBlock> unwrapLv2State(const juce::MemoryBlock& hostState)
{
    // The LV2 host saves Turtle; the plug-in's blob is the string value of its StateString property.
    const auto turtle = hostState.toString();
    const int property = turtle.indexOf("StateString");
    if (property < 0)
        return std::nullopt;

    const int open = turtle.indexOfChar(property, '"');
    // If no opening quote exists, close is forced to -1, so one check below covers both missing
    // quotes.
    const int close = open < 0 ? -1 : turtle.indexOfChar(open + 1, '"');
    if (close < 0)
        return std::nullopt;

    juce::MemoryBlock blob;
    if (!blob.fromBase64Encoding(turtle.substring(open + 1, close)))
        return std::nullopt;
    return leadingPluginBlob(blob);
}
#endif

// Writes channels one after another (planar), not interleaved, with no header. readPlanar and the
// render program depend on exactly this layout. The temporary file is left for the caller to
// delete.
juce::File writePlanar(const juce::AudioBuffer<float>& audio)
{
    auto file = juce::File::createTempFile(".f32");
    juce::FileOutputStream out(file);
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        out.write(audio.getReadPointer(channel), sizeof(float) * static_cast<size_t>(audio.getNumSamples()));
    return file;
}

juce::AudioBuffer<float> readPlanar(const juce::File& file, int numChannels, int numSamples)
{
    juce::MemoryBlock data;
    file.loadFileAsData(data);
    juce::AudioBuffer<float> audio(numChannels, numSamples);
    audio.clear();
    // The file must hold exactly channels × samples floats. For example, 2 channels of 16384
    // samples must be 131072 bytes. Any other size, including an empty or missing file, returns a
    // zero-channel buffer instead of partial audio.
    if (data.getSize() != sizeof(float) * static_cast<size_t>(numChannels * numSamples))
        return juce::AudioBuffer<float>();

    const auto* samples = static_cast<const float*>(data.getData());
    // Channel c starts c × numSamples floats into the file, mirroring the order writePlanar uses.
    for (int channel = 0; channel < numChannels; ++channel)
        audio.copyFrom(channel, 0, samples + channel * numSamples, numSamples);
    return audio;
}

} // namespace

// Only parameters that expose a host ID through HostedAudioProcessorParameter can match, so a
// parameter without one is never returned. The first match wins; no match returns null.
juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& plugin, const juce::String& hostId)
{
    for (auto* parameter : plugin.getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter))
            if (withId->getParameterID() == hostId)
                return parameter;
    return nullptr;
}

namespace
{
// Sample offset becomes seconds at 44100 Hz. The sine is shaped by an exponential decay, with
// amplitude × e^(−30t), so at onset the envelope equals the amplitude. For the first 64 samples,
// uniform noise in [−0.5, 0.5) is added as a click, which consumes the shared generator only
// during those samples.
float hit(int sinceOnset, float amplitude, float frequency, juce::Random& random)
{
    const float time = static_cast<float>(sinceOnset) / 44100.0f;
    const float envelope = amplitude * std::exp(-time * 30.0f);
    const float click = sinceOnset < 64 ? random.nextFloat() - 0.5f : 0.0f;
    return envelope * (std::sin(juce::MathConstants<float>::twoPi * frequency * time) + click);
}
} // namespace

FormatUnderTest vst3Format()
{
    // After the ID and state callbacks come offersMono, asksPluginForValueTexts,
    // hostKeepsPluginOrder and scanShowsVersion, all true, then the scanned name, then
    // startsAtFirstBlockValues false. The installed flag is set only when the variable is exactly
    // "1".
    return {"VST3",
            [] { return std::make_unique<juce::VST3PluginFormat>(); },
            bundle("CORVATH_VST3_BUNDLE", CORVATH_VST3_BUNDLE),
            juce::SystemStats::getEnvironmentVariable("CORVATH_HOST_TEST_INSTALLED", {}) == "1",
            vst3ParameterId,
            unwrapVst3State,
            true,
            true,
            true,
            true,
            "Corvath Transient Designer",
            false};
}

#if JUCE_PLUGINHOST_LV2
FormatUnderTest lv2Format()
{
    // Here offersMono, asksPluginForValueTexts, hostKeepsPluginOrder and scanShowsVersion are all
    // false, and startsAtFirstBlockValues is true. Tests branch on these flags instead of on the
    // format name.
    return {"LV2", [] { return std::make_unique<juce::LV2PluginFormat>(); },
            bundle("CORVATH_LV2_BUNDLE", CORVATH_LV2_BUNDLE), false,
            // The host marks parameters that are not ports by their designation, the property URI.
            [](const juce::String& id) { return "des:" + juce::String(CORVATH_LV2_URI) + ":" + id; },
            unwrapLv2State, false, false, false, false, "Corvath Transient Designer (older projects)", true};
}
#endif

namespace
{
// What the format's host opens for the bundle: on Windows the framework's VST3 host wants the
// module inside the bundle, not the bundle folder.
juce::String moduleIdentifier(const juce::File& bundle)
{
#if JUCE_WINDOWS
    return bundle.getChildFile("Contents")
        .getChildFile("x86_64-win")
        .getChildFile(bundle.getFileName())
        .getFullPathName();
#else
    return bundle.getFullPathName();
#endif
}
} // namespace

std::optional<juce::PluginDescription> scan(juce::AudioPluginFormat& format, const FormatUnderTest& under)
{
    // By default, only the bundle (or its module on Windows) is offered to the format. An
    // installed run replaces that list with a recursive, synchronous search of the format's
    // default folders.
    juce::StringArray identifiers{moduleIdentifier(under.bundle)};
    if (under.installed)
        identifiers = format.searchPathsForPlugins(format.getDefaultLocationsToSearch(), true, false);
#if JUCE_PLUGINHOST_LV2
    // For LV2, searching the parent folder registers the bundle with the host, and the lookup then
    // uses the plug-in URI instead of any path found above.
    if (dynamic_cast<juce::LV2PluginFormat*>(&format) != nullptr)
    {
        // LV2 plug-ins are found by URI once the folder holding the bundle has been searched.
        format.searchPathsForPlugins(
            juce::FileSearchPath(under.bundle.getParentDirectory().getFullPathName()), false, false);
        identifiers = {CORVATH_LV2_URI};
    }
#endif

    juce::OwnedArray<juce::PluginDescription> found;
    for (const auto& identifier : identifiers)
        format.findAllTypesForFile(found, identifier);

    // Zero descriptions and several descriptions are both treated as failure, so a bundle or
    // folder exposing more than one plug-in fails the scan.
    if (found.size() != 1)
        return std::nullopt;
    return *found[0];
}

std::unique_ptr<juce::AudioPluginInstance> instantiate(juce::AudioPluginFormat& format,
                                                       const juce::PluginDescription& description,
                                                       double sampleRate, int blockSize)
{
    juce::String error;
    // The format's error text is discarded. A failed creation shows up only as a null pointer.
    return format.createInstanceFromDescription(description, sampleRate, blockSize, error);
}

float normalised(int parameterIndex, float value)
{
    const auto& range = parameterRanges[parameterIndex];
    // Linear mapping onto 0…1. For example, release 120 gives (120 − 5) / 295 ≈ 0.390, and input
    // −6 gives (−6 + 24) / 48 = 0.375. Values outside the range map below 0 or above 1; nothing is
    // clamped here.
    return (value - range.start) / (range.end - range.start);
}

bool setChannels(juce::AudioPluginInstance& plugin, int numChannels)
{
    return plugin.setBusesLayout(corvath::busesLayoutFor(numChannels));
}

juce::AudioBuffer<float> processThrough(juce::AudioPluginInstance& plugin, const FormatUnderTest& under,
                                        const juce::AudioBuffer<float>& input, int blockSize,
                                        const std::vector<ParameterChange>& changes, int bypassedBlocks)
{
    // The output starts as a copy of the input and is processed in place. The caller's buffer is
    // left untouched.
    auto output = input;
    auto* bypass = plugin.getBypassParameter();
    juce::MidiBuffer midi;

    for (int start = 0, block = 0; start < output.getNumSamples(); start += blockSize, ++block)
    {
        for (const auto& change : changes)
        {
            // Changes tagged startingValuesBlock (−1) never equal a block counter that starts at
            // 0, so this hosted path ignores them.
            if (change.block != block)
                continue;
            auto* parameter =
                findParameter(plugin, under.hostParameterId(parameterRanges[change.parameterIndex].id));
            jassert(parameter != nullptr);
            parameter->setValueNotifyingHost(normalised(change.parameterIndex, change.value));
        }

        // Bypass is written only at block 0 (on) and at block bypassedBlocks (off). With
        // bypassedBlocks 10, blocks 0–9 run bypassed. Because parameter changes are applied before
        // this, block-0 settings reach the plug-in while it is bypassed.
        if (bypass != nullptr && bypassedBlocks > 0 && (block == 0 || block == bypassedBlocks))
            bypass->setValueNotifyingHost(block < bypassedBlocks ? 1.0f : 0.0f);

        // The last block may be short. For example, 16384 samples in blocks of 61 give 268 full
        // blocks and a final block of 36.
        const int length = std::min(blockSize, output.getNumSamples() - start);
        // The view aliases the output's channel memory from start onwards, so processBlock writes
        // straight into the result with no copy back.
        juce::AudioBuffer<float> view(output.getArrayOfWritePointers(), output.getNumChannels(), start,
                                      length);
        midi.clear();
        plugin.processBlock(view, midi);
    }
    return output;
}

juce::AudioBuffer<float> processInProcess(const juce::AudioBuffer<float>& input, double sampleRate,
                                          int blockSize, const std::vector<ParameterChange>& changes)
{
    const auto inputFile = writePlanar(input);
    const auto outputFile = juce::File::createTempFile(".f32");

    // The arguments are the channel count, sample rate, block size, input path and output path,
    // followed by one "block:id:value" per change. For example, {20, 0, 85} becomes
    // "20:punch:85.000000", and a starting value gives a block of "-1".
    juce::StringArray command{CORVATH_IN_PROCESS_RENDER,   juce::String(input.getNumChannels()),
                              juce::String(sampleRate),    juce::String(blockSize),
                              inputFile.getFullPathName(), outputFile.getFullPathName()};
    for (const auto& change : changes)
        command.add(juce::String(change.block) + ":" + parameterRanges[change.parameterIndex].id + ":" +
                    juce::String(change.value, 6));

    juce::ChildProcess renderer;
    // The renderer gets at most 120 seconds. A failed start, a timeout or a non-zero exit code all
    // count as failure.
    const bool finished =
        renderer.start(command) && renderer.waitForProcessToFinish(120000) && renderer.getExitCode() == 0;

    // On failure the result is a zero-channel, zero-sample buffer, which callers detect by its
    // size. Both temporary files are deleted either way.
    auto output = finished ? readPlanar(outputFile, input.getNumChannels(), input.getNumSamples())
                           : juce::AudioBuffer<float>();
    inputFile.deleteFile();
    outputFile.deleteFile();
    return output;
}

juce::AudioBuffer<float> makeTestSignal(int numChannels, int numSamples)
{
    juce::AudioBuffer<float> audio(numChannels, numSamples);
    // The fixed seed makes every call produce the same buffer. Both channels draw from this one
    // generator in sequence, so their clicks and noise differ.
    juce::Random random(20240613);
    constexpr int hitSpacing = 4096;
    constexpr int silenceStart = 9000, silenceEnd = 11000, denormalEnd = 11400;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const float channelGain = channel == 0 ? 1.0f : 0.7f;
        const int delay = channel * 13;
        for (int i = 0; i < numSamples; ++i)
        {
            // Each channel repeats a hit every 4096 samples, with channel c delayed by 13·c
            // samples. For channel 1, the hit starts at i = 13, and i = 0 lies 4083 samples into
            // the previous hit.
            const int sinceOnset = (i + hitSpacing - delay) % hitSpacing;
            // Amplitude alternates by 4096-sample period: 0.8 for even periods and 0.45 for odd
            // ones.
            float sample = hit(sinceOnset, (i / hitSpacing) % 2 == 0 ? 0.8f : 0.45f, 85.0f, random);
            if (i >= 6000 && i < 7000)
                sample += 0.3f * (random.nextFloat() - 0.5f); // a noise burst
            // Samples 9000–10999 are forced to zero. Samples 11000–11399 alternate ±1e−39, which
            // lies below the smallest normal float. The channel gain of 0.7 applied afterwards
            // keeps channel 1 subnormal too.
            if (i >= silenceStart && i < silenceEnd)
                sample = 0.0f;
            else if (i >= silenceEnd && i < denormalEnd)
                sample = (i % 2 == 0 ? 1.0f : -1.0f) * 1.0e-39f; // subnormal input
            audio.setSample(channel, i, channelGain * sample);
        }
    }
    return audio;
}

bool identical(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Buffers of different shape are unequal, which also lets an empty render result fail the
    // comparison.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp(a.getReadPointer(channel), b.getReadPointer(channel),
                        sizeof(float) * static_cast<size_t>(a.getNumSamples())) != 0)
            return false;
    return true;
}

std::optional<juce::MemoryBlock> leadingPluginBlob(const juce::MemoryBlock& data)
{
    // The blob must start with the four-byte magic and be at least 9 bytes long: 4 bytes of magic,
    // a 4-byte little-endian text length, and a 1-byte terminator.
    if (data.getSize() < 9 || std::memcmp(data.getData(), "VC2!", 4) != 0)
        return std::nullopt;

    const auto textLength = juce::ByteOrder::littleEndianInt(static_cast<const char*>(data.getData()) + 4);
    // Header plus text plus terminator. For example, a declared length of 100 gives 4 + 4 + 100 +
    // 1 = 109 bytes.
    const size_t blobSize = static_cast<size_t>(textLength) + 9;
    if (blobSize > data.getSize())
        return std::nullopt;
    // Any bytes past that length (such as a wrapper's trailer) are excluded from the returned
    // copy.
    return juce::MemoryBlock(data.getData(), blobSize);
}
} // namespace corvath::host
