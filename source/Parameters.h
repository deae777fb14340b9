#pragma once

#include <JuceHeader.h>

#include <cmath>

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
/** Range, default and wording of one parameter, in the units the engine works in. */
struct ParameterDefinition
{
    const juce::String& id;
    const juce::String& name;
    float start;
    float end;
    /** The finest change the parameter takes; Shift with an arrow key moves by it. */
    float step;
    /** What one press of an arrow key moves the value by in our window: a step a musician
        hears, where the parameter's own step would take thousands of presses. */
    float keyStep;
    float defaultValue;
    /** The unit people read the value in: "%", "ms" or "dB". Only our own texts show it beside
        a value; hosts see the parameters without a unit label. */
    const char* unit;
    /** What the parameter does, in a few words, for help texts. */
    const char* help;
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

/** The type of the parameter tree, and so the root tag of every saved state. */
inline constexpr const char* stateTreeType = "PARAMETERS";

/** The type of a parameter's node in that tree and the names of its two attributes, as the
    framework's parameter tree fixes them: a child of the root whose "id" names a parameter holds
    that parameter's value. */
inline constexpr const char* parameterNodeType = "PARAM";
inline constexpr const char* parameterIdAttribute = "id";
inline constexpr const char* parameterValueAttribute = "value";

/** The unit of the 0..100 amounts, punch and speed. */
inline constexpr const char* percentUnit = "%";

/** Ranges, steps, defaults and wording of the five parameters, in host order. */
const std::array<ParameterDefinition, numParameters>& parameterDefinitions();

/** One parameter's row of the table. */
const ParameterDefinition& definitionOf(ParameterIndex index);

/** The definition of the parameter with this ID, or nullptr when no parameter has it. */
const ParameterDefinition* findParameterDefinition(const juce::String& id);

/** A value in the parameter's units from outside (a host, a port, a file) as the parameter takes
    it: NaN as 0, then clamped to the range. Snapping to the step is the parameter's own. */
template <typename Number> Number valueInRange(const ParameterDefinition& definition, Number value) noexcept
{
    const Number number = std::isnan(value) ? Number(0) : value;
    return juce::jlimit(static_cast<Number>(definition.start), static_cast<Number>(definition.end), number);
}

/** " %", " ms" or " dB": the unit as it follows a value. */
juce::String unitSuffix(const ParameterDefinition& definition);

/** The decimals of the parameter's value text: those of its step (2 for 0.01, none for 1). */
int valueTextDecimals(const ParameterDefinition& definition);

/** Builds the parameter layout of the plug-in, in host order and without groups. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace corvath
