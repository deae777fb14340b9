#include "StateRestoreCheck.h"

#include "PluginProcessor.h"
#include "state/StateBlob.h"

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

juce::String refusalOf(const void* data, size_t size)
{
    return readStateBlob(data, size, juce::Identifier(stateTreeType)).refusal;
}

juce::MemoryBlock save(TarvikAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation(blob);
    return blob;
}

// What the gate accepts, the plug-in saves into a state the gate accepts again, and that state
// is a fixed point: restoring it and saving again gives the same bytes.
void checkClosedUnderSaving(const juce::MemoryBlock& saved, juce::StringArray& problems)
{
    if (const auto refusal = refusalOf(saved.getData(), saved.getSize()); refusal.isNotEmpty())
    {
        problems.add("the gate refuses the state the plug-in saved after accepting the input: " + refusal);
        return;
    }

    TarvikAudioProcessor fresh;
    fresh.setStateInformation(saved.getData(), clampedSize(saved.getSize()));
    if (save(fresh) != saved)
        problems.add("the saved state, restored into a fresh processor, saves into other bytes");
}
} // namespace

juce::StringArray checkStateRestore(const uint8_t* data, size_t size)
{
    juce::StringArray problems;

    TarvikAudioProcessor processor;
    processor.setStateInformation(data, clampedSize(size));
    checkEachValueIsLegal(processor, "after restoring the input", problems);

    const auto saved = save(processor);
    const auto valuesBeforeSaving = readValues(processor);
    if (refusalOf(data, size).isEmpty())
    {
        checkClosedUnderSaving(saved, problems);
        // The parameters already hold what the input asks for, so the framework writes nothing
        // back into the tree: what the restore itself puts there must be what a save writes.
        TarvikAudioProcessor twice;
        twice.setStateInformation(data, clampedSize(size));
        twice.setStateInformation(data, clampedSize(size));
        if (save(twice) != saved)
            problems.add("the input restored twice saves other bytes than restored once");
    }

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
