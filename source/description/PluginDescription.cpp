/*
 * Builds a plain description of the plug-in for a host format's client: names, identifiers, one
 * component for each supported pair of main input and output stems, and the parameters the host
 * will see. describeForHost() drives it and reads build settings from the JucePlugin_ macros.
 * describeComponents() tries every pair of stem formats through mainLayoutFor() and describes each
 * accepted layout, preparing the processor briefly to read its latency. describeParameters()
 * leaves out meters and adds a master bypass when the processor has none.
 */
#include "description/PluginDescription.h"

#include <memory>

// Build settings the project does not set fall back to the client's own defaults.
#ifndef JucePlugin_AAXDisableAudioSuite
#define JucePlugin_AAXDisableAudioSuite 0
#endif
#ifndef JucePlugin_AAXPageTableFile
#define JucePlugin_AAXPageTableFile ""
#endif

namespace corvath
{
namespace
{
// The index goes in the upper 16 bits and the channel count in the lower, so stemFormat(1, 2) is
// 65538.
constexpr int32_t stemFormat(int index, int numChannels) noexcept
{
    return index * 65536 + numChannels;
}

// The client prepares an instance at the host's rate before it reports latency;
// any plausible rate and block size will do for that question.
constexpr double preparationSampleRate = 48000.0;
constexpr int preparationBlockSize = 512;

// The client's parameter ID for whichever parameter serves as the master bypass.
const char* const masterBypassId = "MasterBypassID";

// The first four bytes of text are read as a big-endian integer, so the first character lands in
// the top byte; text must have at least four bytes.
uint32_t fourCharCode(const char* text) noexcept
{
    return juce::ByteOrder::bigEndianInt(text);
}

uint32_t stateChunkId() noexcept
{
#ifdef JucePlugin_AAX_Chunk_Identifier
    return static_cast<uint32_t>(JucePlugin_AAX_Chunk_Identifier);
#else
    return fourCharCode("juce");
#endif
}

bool isMeter(const juce::AudioProcessorParameter& parameter)
{
    // Only the category's upper 16 bits are compared with 2; the lower bits play no part.
    return ((static_cast<uint32_t>(parameter.getCategory()) & 0xffff0000u) >> 16) == 2;
}

int countMeters(const juce::AudioProcessor& processor)
{
    int count = 0;
    for (auto* parameter : processor.getParameters())
        count += isMeter(*parameter) ? 1 : 0;
    return count;
}

juce::AudioProcessor::BusesLayout defaultLayoutWithAllBusesEnabled(const juce::AudioProcessor& processor)
{
    // Each of the processor's buses gets its default set, input buses first and in bus order.
    juce::AudioProcessor::BusesLayout layout;
    for (const bool isInput : {true, false})
    {
        auto& sets = isInput ? layout.inputBuses : layout.outputBuses;
        for (int index = 0; index < processor.getBusCount(isInput); ++index)
            sets.add(processor.getBus(isInput, index)->getDefaultLayout());
    }
    return layout;
}

// The client's question "can this pair be the main layout?": each main bus is asked for its
// set starting from the default layout, letting the framework adjust the other buses, and the
// pair only counts if asking for the output did not pull the input to another set.
// Extra buses are then disabled; a processor with side-chain or auxiliary buses would need the
// client's further search for them, which this plug-in (one bus each way) never reaches.
std::optional<juce::AudioProcessor::BusesLayout> mainLayoutFor(const juce::AudioProcessor& processor,
                                                               const juce::AudioChannelSet& input,
                                                               const juce::AudioChannelSet& output)
{
    auto layout = defaultLayoutWithAllBusesEnabled(processor);

    // isLayoutSupported may change the other buses in layout to suit; the changed layout is what
    // the output test then starts from.
    if (auto* bus = processor.getBus(true, 0); bus != nullptr && !bus->isLayoutSupported(input, &layout))
        return std::nullopt;
    if (auto* bus = processor.getBus(false, 0); bus != nullptr && !bus->isLayoutSupported(output, &layout))
        return std::nullopt;
    // Asking for the output can move the main input to another set; if it no longer equals input,
    // the pair is refused. A processor with no input bus skips this test.
    if (processor.getBusCount(true) > 0 && layout.getMainInputChannelSet() != input)
        return std::nullopt;

    // Bus 0 each way is kept, and every further bus is disabled before the final check.
    for (int index = 1; index < layout.inputBuses.size(); ++index)
        layout.inputBuses.getReference(index) = juce::AudioChannelSet::disabled();
    for (int index = 1; index < layout.outputBuses.size(); ++index)
        layout.outputBuses.getReference(index) = juce::AudioChannelSet::disabled();

    if (!processor.checkBusesLayoutSupported(layout))
        return std::nullopt;
    return layout;
}

int latencyAfterPreparing(juce::AudioProcessor& processor, const juce::AudioProcessor::BusesLayout& layout)
{
    // The current layout is put back afterwards, so describing leaves the instance as it was,
    // apart from one prepare and release.
    const auto previousLayout = processor.getBusesLayout();
    processor.setBusesLayout(layout);
    // Latency is read at the fixed preparation rate and block size, so a processor whose latency
    // depends on the rate reports its value at 48000 Hz.
    processor.prepareToPlay(preparationSampleRate, preparationBlockSize);
    const int latency = processor.getLatencySamples();
    processor.releaseResources();
    processor.setBusesLayout(previousLayout);
    return latency;
}

ComponentDescription describeComponent(juce::AudioProcessor& processor, const StemFormat& input,
                                       const StemFormat& output,
                                       const juce::AudioProcessor::BusesLayout& layout, int numMeters)
{
    ComponentDescription component{};
    component.input = input;
    component.output = output;
    component.manufacturerId = static_cast<uint32_t>(JucePlugin_AAXManufacturerCode);
    component.productId = static_cast<uint32_t>(JucePlugin_AAXProductId);

    const auto& in = layout.getMainInputChannelSet();
    const auto& out = layout.getMainOutputChannelSet();
    component.nativePluginId = processor.getAAXPluginIDForMainBusConfig(in, out, false);
    // An offline id is made only when the build setting leaves that enabled; otherwise the field
    // keeps its value-initialised default.
    if (!JucePlugin_AAXDisableAudioSuite)
        component.audioSuitePluginId = processor.getAAXPluginIDForMainBusConfig(in, out, true);

    component.canBypass = !JucePlugin_AAXDisableBypass;
    component.supportsMultiMono = !JucePlugin_AAXDisableMultiMono;
    component.observesTransportState = true;
    component.hasMidiInput = JucePlugin_WantsMidiInput || JucePlugin_IsMidiEffect;
    component.hasMidiOutput = JucePlugin_ProducesMidiOutput || JucePlugin_IsSynth || JucePlugin_IsMidiEffect;
    // A side-chain counts only when input bus 1 is exactly mono; since mainLayoutFor disables
    // every bus past 0, this flag and the count below come out false and zero for its layouts.
    component.hasSideChainInput = layout.getChannelSet(true, 1) == juce::AudioChannelSet::mono();

    // Enabled output buses after the main one are counted, stopping at the first disabled bus.
    for (int bus = 1; bus < layout.outputBuses.size() && !layout.getChannelSet(false, bus).isDisabled();
         ++bus)
        ++component.numAuxOutputStems;

    component.numMeters = numMeters;
    // Latency comes last because reading it prepares and releases the processor.
    component.latencySamples = latencyAfterPreparing(processor, layout);
    return component;
}

std::vector<ComponentDescription> describeComponents(juce::AudioProcessor& processor)
{
    std::vector<ComponentDescription> components;
    const int numMeters = countMeters(processor);

    // Every input format is tried with every output format, and components keep the order of
    // mainStemFormats().
    for (const auto& input : mainStemFormats())
    {
        for (const auto& output : mainStemFormats())
        {
            // Formats with no channel set in this framework are skipped on either side, so they
            // never reach a component.
            if (!input.channelSet.has_value() || !output.channelSet.has_value())
                continue;

            if (auto layout = mainLayoutFor(processor, *input.channelSet, *output.channelSet))
                components.push_back(describeComponent(processor, input, output, *layout, numMeters));
        }
    }
    return components;
}

juce::String hostParameterId(const juce::AudioProcessorParameter& parameter)
{
    // A parameter with a string id keeps it; any other is named by its index as text, such as "3".
    if (auto* withId = dynamic_cast<const juce::HostedAudioProcessorParameter*>(&parameter))
        return withId->getParameterID();
    return juce::String(parameter.getParameterIndex());
}

HostParameterDescription describeParameter(const juce::AudioProcessorParameter& parameter,
                                           const juce::String& id)
{
    // The client shows at most 2048 steps: older control surfaces cannot cope with more.
    constexpr int maxHostSteps = 2048;
    // The name is given twice, cut to at most 31 and at most 4 characters, and the step count is
    // capped, so a parameter with 10000 steps reports 2048.
    return {id,
            parameter.getName(31),
            parameter.getName(4),
            parameter.getDefaultValue(),
            std::min(parameter.getNumSteps(), maxHostSteps),
            parameter.isDiscrete(),
            parameter.isAutomatable()};
}

std::vector<HostParameterDescription> describeParameters(const juce::AudioProcessor& processor)
{
    // Without a bypass parameter of the processor's own, the client adds and owns one.
    auto* bypass = processor.getBypassParameter();
    // The owned bypass lives only for this call; its pointer is used only while the descriptions
    // below are built.
    juce::AudioParameterBool ownedBypass{masterBypassId, "Master Bypass", false};
    if (bypass == nullptr)
        bypass = &ownedBypass;

    auto hostParameters = processor.getParameters();
    // A processor's own bypass is already among its parameters, so it is not added twice.
    hostParameters.addIfNotAlreadyThere(bypass);

    std::vector<HostParameterDescription> result;
    for (auto* parameter : hostParameters)
    {
        // Meters are left out of the host's parameter list.
        if (isMeter(*parameter))
            continue;

        // The bypass is always listed under masterBypassId, even when it is the processor's own
        // parameter with an id of its own.
        const auto id = parameter == bypass ? juce::String(masterBypassId) : hostParameterId(*parameter);
        result.push_back(describeParameter(*parameter, id));
    }
    return result;
}

} // namespace

// The list is built on the first call and kept for the rest of the program; its order sets the
// order in which describeComponents tries pairs.
const std::vector<StemFormat>& mainStemFormats()
{
    // The format's own stem values. After the first three ambisonic orders come the orders the
    // newer client also offers; this framework version has channel sets for orders 4 and 5 only.
    static const std::vector<StemFormat> formats{
        {"Mono", stemFormat(0, 1), juce::AudioChannelSet::mono()},
        {"Stereo", stemFormat(1, 2), juce::AudioChannelSet::stereo()},
        {"LCR", stemFormat(2, 3), juce::AudioChannelSet::createLCR()},
        {"LCRS", stemFormat(3, 4), juce::AudioChannelSet::createLCRS()},
        {"Quad", stemFormat(4, 4), juce::AudioChannelSet::quadraphonic()},
        {"5.0", stemFormat(5, 5), juce::AudioChannelSet::create5point0()},
        {"5.1", stemFormat(6, 6), juce::AudioChannelSet::create5point1()},
        {"6.0", stemFormat(7, 6), juce::AudioChannelSet::create6point0()},
        {"6.1", stemFormat(8, 7), juce::AudioChannelSet::create6point1()},
        {"7.0 SDDS", stemFormat(9, 7), juce::AudioChannelSet::create7point0SDDS()},
        {"7.1 SDDS", stemFormat(10, 8), juce::AudioChannelSet::create7point1SDDS()},
        {"7.0 DTS", stemFormat(11, 7), juce::AudioChannelSet::create7point0()},
        {"7.1 DTS", stemFormat(12, 8), juce::AudioChannelSet::create7point1()},
        {"7.0.2", stemFormat(20, 9), juce::AudioChannelSet::create7point0point2()},
        {"7.1.2", stemFormat(13, 10), juce::AudioChannelSet::create7point1point2()},
        {"Ambisonics 1", stemFormat(14, 4), juce::AudioChannelSet::ambisonic(1)},
        {"Ambisonics 2", stemFormat(18, 9), juce::AudioChannelSet::ambisonic(2)},
        {"Ambisonics 3", stemFormat(19, 16), juce::AudioChannelSet::ambisonic(3)},
        {"Ambisonics 4", stemFormat(31, 25), juce::AudioChannelSet::ambisonic(4)},
        {"Ambisonics 5", stemFormat(32, 36), juce::AudioChannelSet::ambisonic(5)},
        {"Ambisonics 6", stemFormat(33, 49), std::nullopt},
        {"Ambisonics 7", stemFormat(34, 64), std::nullopt},
    };
    return formats;
}

HostDescription describeForHost(juce::AudioProcessor& processor)
{
    HostDescription description{};

    // The product name goes first, ahead of the processor's alternate names;
    // removeDuplicates(false) compares case-sensitively and keeps the first of each, so an
    // alternate equal to the name drops out.
    description.effectNames = processor.getAlternateDisplayNames();
    description.effectNames.insert(0, JucePlugin_Name);
    description.effectNames.removeDuplicates(false);

    description.effectIdentifier = JUCE_STRINGIFY(JucePlugin_AAXIdentifier);
    description.manufacturer = JucePlugin_Manufacturer;
    description.packageNames = {JucePlugin_Desc, JucePlugin_Name};
    description.versionCode = JucePlugin_VersionCode;
    description.versionString = JucePlugin_VersionString;
    description.category = static_cast<uint32_t>(JucePlugin_AAXCategory);
    description.hasOwnEditor = processor.hasEditor();
    description.pageTableFile = JucePlugin_AAXPageTableFile;
    // Components are described before parameters, and describing them prepares and releases the
    // processor once for each accepted pair.
    description.components = describeComponents(processor);
    description.parameters = describeParameters(processor);
    description.stateChunkId = stateChunkId();
    return description;
}

} // namespace corvath
