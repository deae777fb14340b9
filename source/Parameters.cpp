#include "Parameters.h"

#include <cmath>

const juce::String punchID = "punch";
const juce::String punchName = "Punch";
const juce::String speedID = "speed";
const juce::String speedName = "Speed";
const juce::String releaseID = "release";
const juce::String releaseName = "Release";
const juce::String inputID = "input";
const juce::String inputName = "Input";
const juce::String outputID = "output";
const juce::String outputName = "Output";

namespace corvath
{
namespace
{
// The framework's own reading of typed text (a plain decimal number, 0 where there is none),
// except that "nan" counts as 0 too: the range's clamp lets NaN through, and the parameter,
// the knob and the host would all hold it.
float readTypedValue(const juce::String& text)
{
    const float value = text.getFloatValue();
    return std::isnan(value) ? 0.0f : value;
}

/**
    A float parameter that never holds NaN. A host can send a NaN normalised value (the VST3
    wrapper's clamp lets it through), and the parameter would keep it, show it and report it
    back. Such a value is read as 0 in the parameter's units, then clamped, like typed text
    that is not a number. The correction happens inside setValue, before anyone is told of
    the change, so listeners and the host only ever see the corrected value.
*/
class NaNSafeFloatParameter final : public juce::AudioParameterFloat
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;

protected:
    void valueChanged(float newValue) override
    {
        if (std::isnan(newValue))
            static_cast<juce::AudioProcessorParameter&>(*this).setValue(convertTo0to1(0.0f));
    }
};
} // namespace

const std::array<ParameterDefinition, numParameters>& parameterDefinitions()
{
    // Function-local so that the references to the ID constants are taken after
    // those constants have been initialised, whatever the static-init order.
    static const std::array<ParameterDefinition, numParameters> definitions{{
        {punchID, punchName, 0.0f, 100.0f, 0.01f, 1.0f, 0.0f, percentUnit,
         "size of the boost on each attack"},
        {speedID, speedName, 0.0f, 100.0f, 0.01f, 1.0f, 0.0f, percentUnit, "how soon each boost ends"},
        {releaseID, releaseName, 5.0f, 300.0f, 1.0f, 1.0f, 5.0f, "ms", "release time of the detectors"},
        {inputID, inputName, -24.0f, 24.0f, 0.01f, 0.1f, 0.0f, "dB", "trim before shaping"},
        {outputID, outputName, -24.0f, 24.0f, 0.01f, 0.1f, 0.0f, "dB", "trim after shaping"},
    }};
    return definitions;
}

const ParameterDefinition& definitionOf(ParameterIndex index)
{
    return parameterDefinitions()[static_cast<size_t>(index)];
}

const ParameterDefinition* findParameterDefinition(const juce::String& id)
{
    for (const auto& definition : parameterDefinitions())
        if (definition.id == id)
            return &definition;
    return nullptr;
}

juce::String unitSuffix(const ParameterDefinition& definition)
{
    return " " + juce::String(definition.unit);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    constexpr int versionHint = 1;
    constexpr float linearSkew = 1.0f;

    // Value-to-text stays the framework's; only the reading of text is our own.
    const auto attributes = juce::AudioParameterFloatAttributes().withValueFromStringFunction(readTypedValue);

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
    for (const auto& definition : parameterDefinitions())
    {
        parameters.push_back(std::make_unique<NaNSafeFloatParameter>(
            juce::ParameterID{definition.id, versionHint}, definition.name,
            juce::NormalisableRange<float>{definition.start, definition.end, definition.step, linearSkew},
            definition.defaultValue, attributes));
    }
    return {parameters.begin(), parameters.end()};
}
} // namespace corvath
