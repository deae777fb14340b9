#include "Parameters.h"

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
const std::array<ParameterDefinition, numParameters>& parameterDefinitions()
{
    // Function-local so that the references to the ID constants are taken after
    // those constants have been initialised, whatever the static-init order.
    static const std::array<ParameterDefinition, numParameters> definitions{{
        {punchID, punchName, 0.0f, 100.0f, 0.01f, 0.0f},
        {speedID, speedName, 0.0f, 100.0f, 0.01f, 0.0f},
        {releaseID, releaseName, 5.0f, 300.0f, 1.0f, 5.0f},
        {inputID, inputName, -24.0f, 24.0f, 0.01f, 0.0f},
        {outputID, outputName, -24.0f, 24.0f, 0.01f, 0.0f},
    }};
    return definitions;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    constexpr int versionHint = 1;
    constexpr float linearSkew = 1.0f;

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
    for (const auto& definition : parameterDefinitions())
    {
        parameters.push_back(std::make_unique<juce::AudioParameterFloat>(
            juce::ParameterID{definition.id, versionHint}, definition.name,
            juce::NormalisableRange<float>{definition.start, definition.end, definition.step, linearSkew},
            definition.defaultValue));
    }
    return {parameters.begin(), parameters.end()};
}
} // namespace corvath
