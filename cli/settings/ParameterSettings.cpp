/*
 * Applies parameter settings to the plug-in's processor the way a host would, and reads its values
 * back. It also parses and prints parameter values for the command line. resolvedValues and
 * describeSettings each build a fresh processor, apply the settings and then read it, so what they
 * report is what the processor holds afterwards.
 */
#include "settings/ParameterSettings.h"

#include "NumberText.h"
#include "PluginProcessor.h"
#include "common/CliError.h"

namespace corvath::cli
{
void ParameterSettings::applyTo(TarvikAudioProcessor& processor) const
{
    // The preset is restored before the single values, so an option given with a preset overrides
    // that parameter's value from the preset.
    if (preset.has_value())
        processor.setStateInformation(preset->getData(), static_cast<int>(preset->getSize()));

    for (size_t index = 0; index < values.size(); ++index)
        if (values[index].has_value())
            setParameterValue(processor, index, *values[index]);
}

ParameterSettings ParameterSettings::over(const ParameterSettings& fallback) const
{
    // Only the fields left open here take the fallback's; a preset or value set here wins even
    // when the fallback also sets one.
    ParameterSettings combined = *this;
    if (!combined.preset.has_value())
        combined.preset = fallback.preset;
    for (size_t index = 0; index < values.size(); ++index)
        if (!combined.values[index].has_value())
            combined.values[index] = fallback.values[index];
    return combined;
}

void setParameterValue(TarvikAudioProcessor& processor, size_t hostIndex, float value)
{
    auto* parameter = processor.parameters.getParameter(parameterDefinitions()[hostIndex].id);
    // The value is given in the parameter's units and converted to the normalised 0..1 range
    // before it is set; hostIndex must be below numParameters for the lookup.
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

std::array<float, numParameters> currentValues(TarvikAudioProcessor& processor)
{
    std::array<float, numParameters> values{};
    for (size_t index = 0; index < values.size(); ++index)
        values[index] = processor.parameters.getRawParameterValue(parameterDefinitions()[index].id)->load();
    return values;
}

std::array<float, numParameters> resolvedValues(const ParameterSettings& settings)
{
    TarvikAudioProcessor processor;
    settings.applyTo(processor);
    return currentValues(processor);
}

juce::String optionName(const ParameterDefinition& definition)
{
    return "--" + definition.id;
}

juce::String rangeText(const ParameterDefinition& definition)
{
    return juce::String(definition.start) + ".." + juce::String(definition.end);
}

juce::String printedUnitSuffix(const ParameterDefinition& definition)
{
    // Amounts print bare ("punch 50.00"), as they always have: scripts read these lines.
    return juce::String(definition.unit) == percentUnit ? juce::String() : unitSuffix(definition);
}

float parseParameterValue(const ParameterDefinition& definition, const juce::String& text)
{
    const auto number = readFiniteNumber(text);
    if (!number.has_value())
        throw usageError(optionName(definition) + ": '" + text + "' is not a number (expected " +
                         rangeText(definition) + printedUnitSuffix(definition) + ")");
    // Both ends are inclusive: with a range of 5..300, 5 and 300 are accepted and 4.9 is refused.
    if (*number < definition.start || *number > definition.end)
        throw usageError(optionName(definition) + ": " + text.trim() + " is outside " +
                         rangeText(definition) + printedUnitSuffix(definition));
    return static_cast<float>(*number);
}

juce::String describeParameters(TarvikAudioProcessor& processor)
{
    juce::StringArray parts;
    for (const auto& definition : parameterDefinitions())
    {
        const auto* parameter = processor.parameters.getParameter(definition.id);
        // The text comes from the parameter itself, so its precision and format follow the
        // plug-in.
        parts.add(definition.id + " " + parameter->getCurrentValueAsText() + printedUnitSuffix(definition));
    }
    return parts.joinIntoString(", ");
}

juce::String describeSettings(const ParameterSettings& settings)
{
    TarvikAudioProcessor processor;
    settings.applyTo(processor);
    return describeParameters(processor);
}
} // namespace corvath::cli
