/*
 * Parses parameter values from option text, merges settings from several sources and applies them
 * to a processor. A ParameterSettings holds an optional preset blob and one optional value per
 * entry of parameterSpecs(), in the same order. over fills gaps from a fallback; applyTo loads the
 * preset first and then sets each given value; describeParameters reads every parameter back as
 * the plug-in displays it.
 */
#include "ParameterSettings.h"

#include "CliError.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace corvath::cli
{
namespace
{
juce::String rangeText(const ParameterSpec& spec)
{
    return juce::String(spec.start) + ".." + juce::String(spec.end);
}

juce::String unitSuffix(const ParameterSpec& spec)
{
    if (spec.id == releaseID)
        return " ms";
    if (spec.id == inputID || spec.id == outputID)
        return " dB";
    return {};
}

std::optional<double> parseNumber(const juce::String& text)
{
    const auto characters = text.trim().toStdString();
    if (characters.empty())
        return std::nullopt;

    char* end = nullptr;
    const double number = std::strtod(characters.c_str(), &end);
    // strtod must consume the whole trimmed text: "1.5x" stops at the x and is refused, and "inf"
    // or "nan" parse but fail the finiteness check.
    if (end != characters.c_str() + characters.size() || !std::isfinite(number))
        return std::nullopt;
    return number;
}
} // namespace

void ParameterSettings::applyTo(TarvikAudioProcessor& processor) const
{
    // The preset goes in first, so explicit values then override what it holds.
    if (preset.has_value())
        processor.setStateInformation(preset->getData(), static_cast<int>(preset->getSize()));

    for (size_t index = 0; index < values.size(); ++index)
    {
        if (!values[index].has_value())
            continue;
        auto* parameter = processor.parameters.getParameter(parameterSpecs()[index].id);
        // Values are in the parameter's own units; convertTo0to1 maps them to the normalised range
        // the setter takes.
        parameter->setValueNotifyingHost(parameter->convertTo0to1(*values[index]));
    }
}

ParameterSettings ParameterSettings::over(const ParameterSettings& fallback) const
{
    // This object's own fields win: a value given here is kept, an empty slot takes the
    // fallback's, and the preset is taken whole rather than merged.
    ParameterSettings combined = *this;
    if (!combined.preset.has_value())
        combined.preset = fallback.preset;
    for (size_t index = 0; index < values.size(); ++index)
        if (!combined.values[index].has_value())
            combined.values[index] = fallback.values[index];
    return combined;
}

juce::String optionName(const ParameterSpec& spec)
{
    return "--" + spec.id;
}

float parseParameterValue(const ParameterSpec& spec, const juce::String& text)
{
    const auto number = parseNumber(text);
    if (!number.has_value())
        throw usageError(optionName(spec) + ": '" + text + "' is not a number (expected " + rangeText(spec) +
                         unitSuffix(spec) + ")");
    // Both bounds are inclusive, so the spec's start and end themselves pass.
    if (*number < spec.start || *number > spec.end)
        throw usageError(optionName(spec) + ": " + text.trim() + " is outside " + rangeText(spec) +
                         unitSuffix(spec));
    return static_cast<float>(*number);
}

juce::String describeParameters(TarvikAudioProcessor& processor)
{
    juce::StringArray parts;
    for (const auto& spec : parameterSpecs())
    {
        const auto* parameter = processor.parameters.getParameter(spec.id);
        parts.add(spec.id + " " + parameter->getCurrentValueAsText() + unitSuffix(spec));
    }
    return parts.joinIntoString(", ");
}

juce::String describeSettings(const ParameterSettings& settings)
{
    // A fresh processor shows what the settings produce, with the plug-in's defaults for every
    // value left unset.
    TarvikAudioProcessor processor;
    settings.applyTo(processor);
    return describeParameters(processor);
}
} // namespace corvath::cli
