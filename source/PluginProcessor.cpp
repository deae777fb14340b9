#include "PluginProcessor.h"

#include "BusLayout.h"
#include "NumberText.h"
#include "PluginEditor.h"
#include "state/StateBlob.h"

#include <algorithm>
#include <cmath>
#include <limits>

using corvath::ParameterIndex;

namespace
{
// The single-precision 0.001 s, widened: floor(rate * 0.0010000000474974513) steps.
constexpr double rampLengthSeconds = static_cast<double>(0.001f);

constexpr std::array<ParameterIndex, corvath::numParameters> allParameters{
    ParameterIndex::punch, ParameterIndex::speed, ParameterIndex::release, ParameterIndex::input,
    ParameterIndex::output};

constexpr uint32_t bitFor(ParameterIndex index) noexcept
{
    return 1u << static_cast<unsigned>(index);
}

// Equal within 2^-23 relative or 2^-126 absolute; infinities and NaN only when identical.
// The framework's own setTargetValue compares with ==, which would restart ramps for
// values that differ only in the last bit.
bool approximatelyEqual(float a, float b) noexcept
{
    if (!(std::isfinite(a) && std::isfinite(b)))
        return a == b;

    const float difference = std::abs(a - b);
    return difference <= std::numeric_limits<float>::min() ||
           difference <= std::numeric_limits<float>::epsilon() * std::max(std::abs(a), std::abs(b));
}

void setTarget(juce::SmoothedValue<float>& value, float newTarget) noexcept
{
    if (!approximatelyEqual(newTarget, value.getTargetValue()))
        value.setTargetValue(newTarget);
}

// A parameter that changed since the last block gets a fresh full-length ramp towards
// its current value, even when a change and a change back left it at the old target.
void restartRamp(juce::SmoothedValue<float>& value, float newTarget) noexcept
{
    if (newTarget == value.getTargetValue())
    {
        // The framework keeps no public way to restart a ramp towards the same target:
        // aim elsewhere first; the second call then sets a full countdown and a new step.
        value.setTargetValue(std::nextafter(newTarget, std::numeric_limits<float>::infinity()));
    }
    value.setTargetValue(newTarget);
}

// The ramp length in steps is an int. A rate no host runs at (infinite, NaN, or so high that
// the step count overflows) is treated like a rate of 0: converting it would be undefined.
bool rampLengthFits(float sampleRate) noexcept
{
    return sampleRate > 0.0f && static_cast<double>(sampleRate) * rampLengthSeconds <=
                                    static_cast<double>(std::numeric_limits<int>::max());
}

// The value of each child that names a parameter, as a number or as text; children that name no
// parameter are none of ours: they are written again exactly as they came.
template <typename Convert> void convertParameterValues(juce::ValueTree& state, Convert&& convert)
{
    static const juce::Identifier idProperty(corvath::parameterIdAttribute),
        valueProperty(corvath::parameterValueAttribute);
    for (auto child : state)
    {
        const auto* definition = corvath::findParameterDefinition(child[idProperty].toString());
        if (definition != nullptr && child.hasProperty(valueProperty))
            child.setProperty(valueProperty, convert(*definition, child[valueProperty]), nullptr);
    }
}
} // namespace

TarvikAudioProcessor::TarvikAudioProcessor()
    : AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, juce::Identifier(corvath::stateTreeType), corvath::createParameterLayout())
{
    for (auto index : allParameters)
    {
        const auto& id = corvath::parameterDefinitions()[static_cast<size_t>(index)].id;
        rawParameterValues[static_cast<size_t>(index)] = parameters.getRawParameterValue(id);
        parameterObjects[static_cast<size_t>(index)] =
            dynamic_cast<juce::AudioParameterFloat*>(parameters.getParameter(id));
        parameters.addParameterListener(id, this);
    }
}

TarvikAudioProcessor::~TarvikAudioProcessor()
{
    for (auto index : allParameters)
        parameters.removeParameterListener(corvath::parameterDefinitions()[static_cast<size_t>(index)].id,
                                           this);
}

const juce::String TarvikAudioProcessor::getName() const
{
    return JucePlugin_Name;
}

double TarvikAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool TarvikAudioProcessor::acceptsMidi() const
{
    return false;
}

bool TarvikAudioProcessor::producesMidi() const
{
    return false;
}

bool TarvikAudioProcessor::isMidiEffect() const
{
    return false;
}

int TarvikAudioProcessor::getNumPrograms()
{
    return 1;
}

int TarvikAudioProcessor::getCurrentProgram()
{
    return 0;
}

void TarvikAudioProcessor::setCurrentProgram(int) {}

const juce::String TarvikAudioProcessor::getProgramName(int)
{
    return {};
}

void TarvikAudioProcessor::changeProgramName(int, const juce::String&) {}

void TarvikAudioProcessor::releaseResources() {}

juce::AudioProcessorEditor* TarvikAudioProcessor::createEditor()
{
    // A host gets no window rather than an exception it cannot handle.
    try
    {
        return new TarvikAudioProcessorEditor(*this, parameters);
    }
    catch (...)
    {
        return nullptr;
    }
}

bool TarvikAudioProcessor::hasEditor() const
{
    return true;
}

bool TarvikAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    return corvath::isSupportedBusesLayout(layouts);
}

//==============================================================================
juce::SmoothedValue<float>& TarvikAudioProcessor::smoothedValue(ParameterIndex index)
{
    switch (index)
    {
        case ParameterIndex::punch:
            return punchSmoothed;
        case ParameterIndex::speed:
            return speedSmoothed;
        case ParameterIndex::release:
            return releaseSmoothed;
        case ParameterIndex::input:
            return inputSmoothed;
        case ParameterIndex::output:
            break;
    }
    return outputSmoothed;
}

const juce::SmoothedValue<float>& TarvikAudioProcessor::getSmoothedValue(ParameterIndex index) const
{
    return const_cast<TarvikAudioProcessor*>(this)->smoothedValue(index);
}

float TarvikAudioProcessor::currentParameterValue(ParameterIndex index) const
{
    return rawParameterValues[static_cast<size_t>(index)]->load(std::memory_order_relaxed);
}

void TarvikAudioProcessor::parameterChanged(const juce::String& parameterID, float)
{
    // Runs on whichever thread changed the value, possibly while a block is processed:
    // only mark the change; the audio thread takes it over at the start of its next block.
    for (auto index : allParameters)
    {
        if (parameterID == corvath::parameterDefinitions()[static_cast<size_t>(index)].id)
            pendingParameterChanges.fetch_or(bitFor(index), std::memory_order_acq_rel);
    }
}

void TarvikAudioProcessor::setParameterFromAudioThread(ParameterIndex index, float value) noexcept
{
    auto& parameter = *parameterObjects[static_cast<size_t>(index)];
    const auto number =
        corvath::valueInRange(corvath::parameterDefinitions()[static_cast<size_t>(index)], value);
    // Through the base class: the parameter's own setter stores the clamped, snapped value in an
    // atomic and calls no listener, where setValueNotifyingHost would take the listeners' lock.
    static_cast<juce::AudioProcessorParameter&>(parameter).setValue(parameter.convertTo0to1(number));
    rawParameterValues[static_cast<size_t>(index)]->store(parameter.get(), std::memory_order_relaxed);
    pendingParameterChanges.fetch_or(bitFor(index), std::memory_order_acq_rel);
}

void TarvikAudioProcessor::updateParameters()
{
    for (auto index : allParameters)
        setTarget(smoothedValue(index), currentParameterValue(index));
}

void TarvikAudioProcessor::applyPendingParameterChanges() noexcept
{
    // Most blocks find nothing to do; a plain load tells them so without the locked exchange,
    // which costs as much as a short block's worth of shaping. A change marked just after the
    // load is taken over at the next block, as it would be if it came just after the exchange.
    if (pendingParameterChanges.load(std::memory_order_relaxed) == 0)
        return;

    const auto changed = pendingParameterChanges.exchange(0, std::memory_order_acq_rel);
    if (changed == 0)
        return;

    for (auto index : allParameters)
    {
        if ((changed & bitFor(index)) != 0)
            restartRamp(smoothedValue(index), currentParameterValue(index));
    }
}

void TarvikAudioProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    // Preparing allocates the engine's memory. Should that fail, a block longer than what the
    // engine holds passes through untouched (see processBlock); the host carries on.
    try
    {
        prepare(sampleRate, samplesPerBlock);
    }
    catch (...)
    {
    }
}

void TarvikAudioProcessor::prepare(double sampleRate, int samplesPerBlock)
{
    hostSampleRate = static_cast<float>(sampleRate);
    engine.prepare(sampleRate, samplesPerBlock);
    startAtCurrentValues();
}

void TarvikAudioProcessor::startAtCurrentValues() noexcept
{
    if (!rampLengthFits(hostSampleRate))
    {
        // Without a usable rate the ramps keep their length and only take the new targets.
        // Changes still marked stay marked: the next block restarts their ramps at full length,
        // which a change and a change back would otherwise lose.
        updateParameters();
        return;
    }

    // Cleared before the values are read: a change landing after this marks itself again
    // and is taken over at the next block; cleared after, it would be lost.
    pendingParameterChanges.store(0, std::memory_order_release);

    // Start at the current settings: a playback start or an offline bounce must not
    // glide in from the defaults.
    for (auto index : allParameters)
    {
        auto& value = smoothedValue(index);
        value.reset(static_cast<double>(hostSampleRate), rampLengthSeconds);
        value.setCurrentAndTargetValue(currentParameterValue(index));
    }
}

void TarvikAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Nothing below throws; the catch is the boundary's promise to the host, and costs nothing
    // while nothing is thrown.
    try
    {
        process(buffer);
    }
    catch (...)
    {
    }
}

void TarvikAudioProcessor::process(juce::AudioBuffer<float>& buffer)
{
    const int numOutputs = std::min(getTotalNumOutputChannels(), buffer.getNumChannels());
    const int numInputs = std::min(getTotalNumInputChannels(), buffer.getNumChannels());

    applyPendingParameterChanges();

    // A block longer than announced grows the engine's memory here; should that fail the block
    // passes through untouched, and nothing is drawn from the ramps, rather than letting an
    // exception reach the host.
    if (!engine.reserve(buffer.getNumSamples()))
        return;

    // Each ramp steps once per block, not per sample: every value is constant across a block,
    // and a change glides over a fixed number of blocks whatever their length. The draws are
    // plain arithmetic on values of the parameters' coarse grids, far from the denormal range,
    // so drawing them here, before the engine switches denormals off, changes no bit.
    const corvath::BlockSettings settings{inputSmoothed.getNextValue(),   releaseSmoothed.getNextValue(),
                                          releaseSmoothed.getNextValue(), speedSmoothed.getNextValue(),
                                          punchSmoothed.getNextValue(),   outputSmoothed.getNextValue()};
    engine.process(buffer, numInputs, numOutputs, settings);
}

//==============================================================================
void TarvikAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    try
    {
        writeState(destData);
    }
    catch (...)
    {
        // The host stores whatever it gets with the project: a state of the current values is
        // worth far more to the user than an empty block or a host brought down.
        writeCurrentValuesOnly(destData);
    }
}

void TarvikAudioProcessor::writeState(juce::MemoryBlock& destData)
{
    // The values are written as text here, by the product's own writer: the framework's writing of
    // a number follows the process's locale, and a host may have set one with decimal commas.
    auto state = parameters.copyState();
    convertParameterValues(state,
                           [](const corvath::ParameterDefinition&, const juce::var& value)
                           {
                               const auto number = value.isString()
                                                       ? corvath::readLeadingNumber(value.toString())
                                                       : static_cast<double>(value);
                               return juce::var(corvath::writeStateNumber(number));
                           });
    const auto xml = state.createXml();
    copyXmlToBinary(*xml, destData);
}

void TarvikAudioProcessor::writeCurrentValuesOnly(juce::MemoryBlock& destData) noexcept
{
    try
    {
        // The children in the order a fresh tree keeps them: ascending by ID.
        std::array<const corvath::ParameterDefinition*, corvath::numParameters> definitions{};
        for (size_t i = 0; i < definitions.size(); ++i)
            definitions[i] = &corvath::parameterDefinitions()[i];
        std::sort(definitions.begin(), definitions.end(),
                  [](const auto* a, const auto* b) { return a->id.compare(b->id) < 0; });
        juce::XmlElement root(corvath::stateTreeType);
        for (const auto* definition : definitions)
        {
            auto* child = root.createNewChildElement(corvath::parameterNodeType);
            child->setAttribute(corvath::parameterIdAttribute, definition->id);
            child->setAttribute(
                corvath::parameterValueAttribute,
                corvath::writeStateNumber(parameters.getRawParameterValue(definition->id)->load()));
        }
        copyXmlToBinary(root, destData);
    }
    catch (...)
    {
        // Nothing is left to write with; the host keeps what it had.
    }
}

namespace
{
// A restored document may lack the child of a parameter. This framework version then resets
// that parameter to its default; the value must stay as it was. Adding the child here with the
// current value, in ascending ID order as the framework would append it, keeps the value and
// the order later saves write.
// The value is read here, just before replaceState: a host move of that parameter landing in
// between is overwritten by the value read. No lock of the framework's excludes it (the tree's
// lock does not cover the parameters' own setters), and the window is a few microseconds of
// a restore, which hosts do not mix with automation of the same parameter.
void addMissingParameterChildren(juce::ValueTree& state, const juce::AudioProcessorValueTreeState& tree)
{
    juce::StringArray ids;
    for (const auto& definition : corvath::parameterDefinitions())
        ids.add(definition.id);
    ids.sort(false);

    for (const auto& id : ids)
    {
        if (state.getChildWithProperty(corvath::parameterIdAttribute, id).isValid())
            continue;

        juce::ValueTree child(corvath::parameterNodeType);
        child.setProperty(corvath::parameterIdAttribute, id, nullptr);
        child.setProperty(corvath::parameterValueAttribute, tree.getRawParameterValue(id)->load(), nullptr);
        state.appendChild(child, nullptr);
    }
}
} // namespace

void TarvikAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // A state that cannot be applied is ignored like any unusable data: the current values stay.
    applyState(data, static_cast<size_t>(std::max(sizeInBytes, 0)));
}

bool TarvikAudioProcessor::applyState(const void* data, size_t sizeInBytes) noexcept
{
    try
    {
        return restoreState(data, sizeInBytes);
    }
    catch (...)
    {
        return false;
    }
}

bool TarvikAudioProcessor::restoreState(const void* data, size_t sizeInBytes)
{
    const auto reading = corvath::readStateBlob(data, sizeInBytes, parameters.state.getType());
    if (!reading.isRestorable())
        return false;

    auto newState = juce::ValueTree::fromXml(*reading.document);
    // Read by the product's own reader, whatever the locale: the leading number, "nan" and text
    // without a number as 0. The tree then holds the value the parameter takes (clamped and on its
    // step), so a later save writes that value even where the parameter did not change.
    convertParameterValues(newState,
                           [this](const corvath::ParameterDefinition& definition, const juce::var& value)
                           {
                               const auto* parameter = parameters.getParameter(definition.id);
                               // Clamped in double first: a double past the float range has no float.
                               const auto number = corvath::valueInRange(
                                   definition, corvath::readLeadingNumber(value.toString()));
                               // Snapped exactly as the parameter tree snaps what it is given.
                               const auto taken = parameter->convertFrom0to1(
                                   parameter->convertTo0to1(static_cast<float>(number)));
                               return juce::var(static_cast<double>(taken));
                           });
    addMissingParameterChildren(newState, parameters);
    parameters.replaceState(newState);
    return true;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TarvikAudioProcessor();
}
