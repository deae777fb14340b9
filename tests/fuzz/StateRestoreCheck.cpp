#include "StateRestoreCheck.h"

#include "PluginProcessor.h"

#include <array>
#include <cmath>
#include <limits>

namespace corvath::fuzz
{
namespace
{
using ParameterValues = std::array<float, numParameters>;

ParameterValues readValues(TarvikAudioProcessor& processor)
{
    ParameterValues values{};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = processor.parameters.getRawParameterValue(parameterDefinitions()[i].id)->load();
    return values;
}

void checkEachValueIsLegal(TarvikAudioProcessor& processor, const juce::String& when,
                           juce::StringArray& problems)
{
    const auto values = readValues(processor);
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto& definition = parameterDefinitions()[i];
        const float value = values[i];
        const auto range = processor.parameters.getParameterRange(definition.id);

        // NaN fails every comparison below, so it is reported as out of range.
        const bool inRange = value >= definition.start && value <= definition.end;
        if (!inRange)
            problems.add(when + ": " + definition.id + " = " + juce::String(value, 9) +
                         " is outside its range");
        else if (range.snapToLegalValue(value) != value)
            problems.add(when + ": " + definition.id + " = " + juce::String(value, 9) + " is off its step");
    }
}

void checkSameValues(const ParameterValues& expected, const ParameterValues& actual, const juce::String& when,
                     juce::StringArray& problems)
{
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Compared bit for bit: a restored value must be the saved one, not merely close.
        if (std::memcmp(&expected[i], &actual[i], sizeof(float)) != 0)
            problems.add(when + ": " + parameterDefinitions()[i].id + " is " + juce::String(actual[i], 9) +
                         " instead of " + juce::String(expected[i], 9));
    }
}

int clampedSize(size_t size)
{
    return static_cast<int>(std::min(size, static_cast<size_t>(std::numeric_limits<int>::max())));
}
} // namespace

juce::StringArray checkStateRestore(const uint8_t* data, size_t size)
{
    juce::StringArray problems;

    TarvikAudioProcessor processor;
    processor.setStateInformation(data, clampedSize(size));
    checkEachValueIsLegal(processor, "after restoring the input", problems);

    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    const auto valuesBeforeSaving = readValues(processor);

    TarvikAudioProcessor fresh;
    fresh.setStateInformation(saved.getData(), clampedSize(saved.getSize()));
    checkSameValues(valuesBeforeSaving, readValues(fresh), "saved blob restored into a fresh processor",
                    problems);

    processor.setStateInformation(saved.getData(), clampedSize(saved.getSize()));
    checkSameValues(valuesBeforeSaving, readValues(processor), "saved blob restored into its own processor",
                    problems);

    return problems;
}
} // namespace corvath::fuzz
