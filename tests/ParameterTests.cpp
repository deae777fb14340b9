/*
 * Checks the five float parameters the processor exposes to a host against a fixed table: their
 * order, IDs, ranges, defaults and displayed text. It also checks how normalised values snap to
 * each range's step and how typed text is parsed and clamped. NaN, whether typed or sent as a
 * normalised value, must end up as 0 clamped into the range. Each looped case builds its own
 * processor, so no earlier setting leaks into the next.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// defaultNormalised is the default mapped onto 0..1. For input, default 0 in -24..24 gives (0 -
// -24) / 48 = 0.5; for release, default 5 sits at the range start and gives 0.
struct ParameterRow
{
    const char* id;
    const char* name;
    float start, end, interval, defaultValue, defaultNormalised;
    const char* defaultText;
    const char* maximumText;
};

// Rows are in the order the processor must list its parameters, since the test below pairs row i
// with host parameter i.
const ParameterRow parameterTable[] = {
    {"punch", "Punch", 0.0f, 100.0f, 0.01f, 0.0f, 0.0f, "0.00", "100.00"},
    {"speed", "Speed", 0.0f, 100.0f, 0.01f, 0.0f, 0.0f, "0.00", "100.00"},
    {"release", "Release", 5.0f, 300.0f, 1.0f, 5.0f, 0.0f, "5", "300"},
    {"input", "Input", -24.0f, 24.0f, 0.01f, 0.0f, 0.5f, "0.00", "24.00"},
    {"output", "Output", -24.0f, 24.0f, 0.01f, 0.0f, 0.5f, "0.00", "24.00"},
};
} // namespace

TEST(Parameters, HostSeesFiveFloatParametersInOrderWithRangesDefaultsAndText)
{
    TarvikAudioProcessor processor;
    const auto& hostParameters = processor.getParameters();
    ASSERT_EQ(hostParameters.size(), 5);

    for (int index = 0; index < 5; ++index)
    {
        const auto& row = parameterTable[index];
        SCOPED_TRACE(row.id);
        auto* hostView = hostParameters[index];
        // The host list holds base parameters; a null cast means this one is not an
        // AudioParameterFloat, and ASSERT ends the test before it is dereferenced.
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*>(hostView);
        ASSERT_NE(parameter, nullptr);

        EXPECT_EQ(parameter->getParameterID(), row.id);
        EXPECT_EQ(parameter->getVersionHint(), 1);
        EXPECT_EQ(parameter->getName(100), row.name);
        EXPECT_EQ(parameter->getLabel(), "");
        EXPECT_EQ(parameter->range.start, row.start);
        EXPECT_EQ(parameter->range.end, row.end);
        EXPECT_EQ(parameter->range.interval, row.interval);
        EXPECT_EQ(parameter->range.skew, 1.0f);
        EXPECT_FALSE(parameter->range.symmetricSkew);
        EXPECT_EQ(parameter->get(), row.defaultValue);
        EXPECT_EQ(hostView->getDefaultValue(), row.defaultNormalised);
        EXPECT_EQ(hostView->getValue(), row.defaultNormalised);
        EXPECT_TRUE(parameter->isAutomatable());
        EXPECT_FALSE(parameter->isMetaParameter());
        EXPECT_FALSE(hostView->isDiscrete());
        EXPECT_EQ(hostView->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
        EXPECT_EQ(parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
        // The text shows the step's precision: two decimals for a 0.01 interval, none for
        // release's interval of 1.
        EXPECT_EQ(hostView->getText(hostView->getValue(), 1024), row.defaultText);
        EXPECT_EQ(hostView->getText(1.0f, 1024), row.maximumText);
    }
}

// Normalised 0..1 maps linearly onto the range and snaps to the interval. Release 0.5 gives 5 +
// 0.5 * 295 = 152.5, snapped to 153; input 0.75 gives -24 + 0.75 * 48 = 12; punch 0.123456 gives
// 12.3456, snapped to 12.35.
TEST(Parameters, NormalisedValuesSnapToTheStep)
{
    struct Case
    {
        const char* id;
        float normalised;
        float expected;
    };
    const Case cases[] = {
        {"release", 0.5f, 153.0f}, {"release", 1.0f, 300.0f}, {"release", 0.0f, 5.0f},
        {"input", 0.75f, 12.0f},   {"input", 0.0f, -24.0f},   {"punch", 0.123456f, 12.35f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.id) + " at " + juce::String(c.normalised));
        TarvikAudioProcessor processor;
        processor.parameters.getParameter(c.id)->setValueNotifyingHost(c.normalised);
        EXPECT_FLOAT_EQ(corvath::test::parameterValue(processor, c.id), c.expected);
    }
}

// Text that does not start with a number reads as 0 before clamping, so "abc" gives punch 0 but
// release 5, its lower end. Out-of-range numbers clamp to the nearer end, and a trailing unit as
// in "6 dB" is ignored.
TEST(Parameters, TypedTextIsReadAsANumberAndClamped)
{
    struct Case
    {
        const char* id;
        const char* text;
        float expected;
    };
    const Case cases[] = {
        {"punch", "42.5", 42.5f},    {"punch", "abc", 0.0f},   {"release", "abc", 5.0f},
        {"release", "1000", 300.0f}, {"input", "-30", -24.0f}, {"output", "6 dB", 6.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.id) + " <- " + c.text);
        TarvikAudioProcessor processor;
        auto* parameter = processor.parameters.getParameter(c.id);
        // getValueForText returns a normalised value, so typed text passes through the same 0..1
        // mapping and snapping as host automation.
        parameter->setValueNotifyingHost(parameter->getValueForText(c.text));
        EXPECT_FLOAT_EQ(corvath::test::parameterValue(processor, c.id), c.expected);
    }
}

// "nan" reads as a number no range can clamp. Typed, or sent by a host as text or as a normalised
// value, it counts as 0 like any other text that is not a number, and is then clamped.
TEST(Parameters, NotANumberCountsAsZeroThenClamped)
{
    const char* const texts[] = {"nan", "NaN", "-nan", "nan %"};

    for (const auto& row : parameterTable)
    {
        // 0 clamped into each range: punch, speed, input and output expect 0, release expects 5.
        const float expected = juce::jlimit(row.start, row.end, 0.0f);
        for (const auto* text : texts)
        {
            SCOPED_TRACE(juce::String(row.id) + " <- \"" + text + "\"");
            TarvikAudioProcessor processor;
            auto* parameter = processor.parameters.getParameter(row.id);
            // Starting from the range end makes every expected value differ from the value before,
            // so a NaN that left the parameter unchanged would fail.
            corvath::test::setParameter(processor, row.id, row.end);
            parameter->setValueNotifyingHost(parameter->getValueForText(text));
            EXPECT_EQ(corvath::test::parameterValue(processor, row.id), expected);
        }

        SCOPED_TRACE(juce::String(row.id) + " <- normalised NaN");
        TarvikAudioProcessor processor;
        auto* parameter = processor.parameters.getParameter(row.id);
        corvath::test::setParameter(processor, row.id, row.end);
        parameter->setValueNotifyingHost(std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ(corvath::test::parameterValue(processor, row.id), expected);
        // The stored normalised value must be the clamped one as well, not the NaN the host sent.
        EXPECT_EQ(parameter->getValue(), parameter->convertTo0to1(expected));
        // A host asking for the text of the value it sent gets the value taken.
        EXPECT_EQ(parameter->getText(std::numeric_limits<float>::quiet_NaN(), 0),
                  parameter->getText(parameter->convertTo0to1(expected), 0));
    }
}
