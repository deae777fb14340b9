#include "Parameters.h"

#include "NumberText.h"

#include <cmath>
#include <limits>

// The ID and display-name constants, from the one table of the parameters.
#define CORVATH_PARAMETER(id, name, start, end, step, keyStep, defaultValue, unit, help)                     \
    const juce::String id##ID = #id;                                                                         \
    const juce::String id##Name = name;
#include "ParameterTable.def"
#undef CORVATH_PARAMETER

namespace corvath
{
namespace
{
// Typed text, or text a host sends, stands for its leading decimal number whatever the locale;
// "nan" and text without a number count as 0, then clamped like any value.
// Hosts call it for text they send; reading allocates, and an exception must not unwind into a
// host: text that could not be read counts as text without a number.
float readTypedValue(const juce::String& text) noexcept
{
    try
    {
        // A double past the float range has no float: it saturates to an infinity, which clamps.
        const auto number = readLeadingNumber(text);
        constexpr auto infinity = std::numeric_limits<float>::infinity();
        if (std::abs(number) > static_cast<double>(std::numeric_limits<float>::max()))
            return number > 0.0 ? infinity : -infinity;
        return static_cast<float>(number);
    }
    catch (...)
    {
        return 0.0f;
    }
}

/**
    A float parameter that never holds NaN. A host can send a NaN normalised value (the VST3
    wrapper's clamp lets it through), and the parameter would keep it, show it and report it
    back. Such a value is read as 0 in the parameter's units, then clamped, like typed text
    that is not a number. The repair happens inside setValue, before anyone is told of the
    change, so the stored value and the host's view of it are never NaN. The notification that
    follows still carries the NaN the host sent (setValueNotifyingHost passes its own argument
    on): listeners must read the parameter's value, not the argument, as our editor's
    attachments do.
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
#define CORVATH_PARAMETER(id, name, start, end, step, keyStep, defaultValue, unit, help)                     \
    {id##ID, id##Name, start, end, step, keyStep, defaultValue, unit, help},
#include "ParameterTable.def"
#undef CORVATH_PARAMETER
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

int valueTextDecimals(const ParameterDefinition& definition)
{
    // As many decimals as the step has, as the framework counts them: whole steps show none,
    // 0.01 shows two.
    if (definition.step <= 0.0f)
        return 7;
    if (std::abs(definition.step - std::floor(definition.step)) == 0.0f)
        return 0;
    int decimals = 7;
    for (auto scaled = std::abs(juce::roundToInt(definition.step * 1.0e7f)); scaled % 10 == 0 && decimals > 0;
         scaled /= 10)
        --decimals;
    return decimals;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    constexpr int versionHint = 1;
    constexpr float linearSkew = 1.0f;

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
    for (const auto& definition : parameterDefinitions())
    {
        const int decimals = valueTextDecimals(definition);
        const auto attributes =
            juce::AudioParameterFloatAttributes()
                .withValueFromStringFunction(readTypedValue)
                .withStringFromValueFunction(
                    [decimals, repaired = valueInRange(definition, 0.0f)](float value, int maximumLength)
                    {
                        // Hosts call this for their own displays: no exception may unwind into them.
                        try
                        {
                            // A host may ask for the text of the NaN it sent: it reads as the value
                            // the parameter took instead.
                            const auto shown = std::isnan(value) ? repaired : value;
                            const auto text = writeDecimal(static_cast<double>(shown), decimals);
                            return maximumLength > 0 ? text.substring(0, maximumLength) : text;
                        }
                        catch (...)
                        {
                            return juce::String();
                        }
                    });
        parameters.push_back(std::make_unique<NaNSafeFloatParameter>(
            juce::ParameterID{definition.id, versionHint}, definition.name,
            juce::NormalisableRange<float>{definition.start, definition.end, definition.step, linearSkew},
            definition.defaultValue, attributes));
    }
    return {parameters.begin(), parameters.end()};
}
} // namespace corvath
