#pragma once

#include <JuceHeader.h>

// Parameter identifiers and display names. Every part of the plug-in reaches a
// parameter by its ID; the names are what hosts and the editor show.
extern const juce::String punchID;
extern const juce::String punchName;
extern const juce::String speedID;
extern const juce::String speedName;
extern const juce::String releaseID;
extern const juce::String releaseName;
extern const juce::String inputID;
extern const juce::String inputName;
extern const juce::String outputID;
extern const juce::String outputName;

namespace corvath
{
/** Range and default of one parameter, in the units the engine works in. */
struct ParameterDefinition
{
    const juce::String& id;
    const juce::String& name;
    float start;
    float end;
    float step;
    float defaultValue;
};

/** The five parameters in host order: punch, speed, release, input, output. */
enum class ParameterIndex
{
    punch,
    speed,
    release,
    input,
    output
};

constexpr int numParameters = 5;

/** Ranges, steps and defaults of the five parameters, in host order. */
const std::array<ParameterDefinition, numParameters>& parameterDefinitions();

/** Builds the parameter layout of the plug-in, in host order and without groups. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace corvath
