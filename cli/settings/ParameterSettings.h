#pragma once

#include "Parameters.h"

#include <JuceHeader.h>

#include <array>
#include <optional>

class TarvikAudioProcessor;

namespace corvath::cli
{
/** The settings a run renders with: a preset first, then the values given as options. */
struct ParameterSettings
{
    /** A state blob exactly as the plug-in saves it. */
    std::optional<juce::MemoryBlock> preset;
    /** Values in the parameters' own units, in host order; empty where not given. */
    std::array<std::optional<float>, numParameters> values{};

    /** Sets the processor as a host would: restore the blob, then move each given
        parameter, which snaps it to its step exactly as the plug-in does. */
    void applyTo(TarvikAudioProcessor& processor) const;

    /** The same settings with every value or preset that this one leaves open taken from fallback. */
    ParameterSettings over(const ParameterSettings& fallback) const;
};

/** Sets one parameter in its own units, as a host does: the plug-in snaps it to its step. */
void setParameterValue(TarvikAudioProcessor& processor, size_t hostIndex, float value);

/** The values the processor holds now, in host order and the parameters' units. */
std::array<float, numParameters> currentValues(TarvikAudioProcessor& processor);

/** The values these settings give the plug-in, as currentValues() reads them. */
std::array<float, numParameters> resolvedValues(const ParameterSettings& settings);

/** The command-line option of a parameter: "--punch". */
juce::String optionName(const ParameterDefinition& definition);

/** The option's range as the help shows it: "5..300". */
juce::String rangeText(const ParameterDefinition& definition);

/** The unit as the renderer prints it after a value: " ms", " dB", nothing for the amounts. */
juce::String printedUnitSuffix(const ParameterDefinition& definition);

/** Reads an option's value in the parameter's units. Unlike the plug-in, which clamps, a
    command line refuses a value out of range or not a number, naming option and range. */
float parseParameterValue(const ParameterDefinition& definition, const juce::String& text);

/** The values the processor holds, as its parameters show them:
    "punch 50.00, speed 0.00, release 80 ms, input 0.00 dB, output -3.00 dB". */
juce::String describeParameters(TarvikAudioProcessor& processor);

/** The values these settings give the plug-in, described as above. */
juce::String describeSettings(const ParameterSettings& settings);
} // namespace corvath::cli
