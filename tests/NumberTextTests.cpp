#include "NumberText.h"
#include "PluginProcessor.h"
#include "editor/TrimReadoutAttachment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

// The product's one number reader and writer: what a typed value, a saved value and a renderer
// option mean, and the exact text every saved value and value text is written as.

namespace
{
constexpr double infinity = std::numeric_limits<double>::infinity();

struct ReadingCase
{
    const char* text;
    double leading;               // typed text, a saved value: the leading number, before clamping
    std::optional<double> option; // a renderer option or file field: the whole text as one number
};

// One table for every reader of numbers in the product.
const ReadingCase readingCases[] = {
    {"3.5", 3.5, 3.5},
    {"-6", -6.0, -6.0},
    {"  +2.5 ", 2.5, 2.5},
    {".5", 0.5, 0.5},
    {"5.", 5.0, 5.0},
    {"1e1", 10.0, 10.0},
    {"-6 dB", -6.0, std::nullopt},
    {"12 %", 12.0, std::nullopt},
    {"5e", 5.0, std::nullopt},
    {"1e+", 1.0, std::nullopt},
    // Exponents past the double's range saturate instead of wrapping around.
    {"1e400", infinity, std::nullopt},
    {"-1e400", -infinity, std::nullopt},
    {"1e4294967297", infinity, std::nullopt},
    {"1e18446744073709551617", infinity, std::nullopt},
    {"1e-4294967295", 0.0, 0.0},
    {"1e-400", 0.0, 0.0},
    {"0.000000000000000000000000000000000000000000000000000000000000001e-300", 0.0, 0.0},
    {"1000000000000000000000000000000000000000000000000000e300", infinity, std::nullopt},
    // No hexadecimal, no locale separators.
    {"0x10", 0.0, std::nullopt},
    {"0X1p3", 0.0, std::nullopt},
    {"3,5", 3.0, std::nullopt},
    {"1,000.5", 1.0, std::nullopt},
    {"1 000", 1.0, std::nullopt},
    {"1'000", 1.0, std::nullopt},
    // The words.
    {"nan", 0.0, std::nullopt},
    {"-NaN", 0.0, std::nullopt},
    {"nan %", 0.0, std::nullopt},
    {"inf", infinity, std::nullopt},
    {"-Infinity", -infinity, std::nullopt},
    // No number at all.
    {"", 0.0, std::nullopt},
    {"   ", 0.0, std::nullopt},
    {"abc", 0.0, std::nullopt},
    {"-", 0.0, std::nullopt},
    {".", 0.0, std::nullopt},
    {"e5", 0.0, std::nullopt},
    {"++1", 0.0, std::nullopt},
};

TEST(NumberReading, EveryReaderInTheProductAgrees)
{
    TarvikAudioProcessor processor;
    auto& input = *processor.parameters.getParameter(inputID);

    for (const auto& c : readingCases)
    {
        SCOPED_TRACE(juce::String("\"") + c.text + "\"");
        EXPECT_EQ(corvath::readLeadingNumber(std::string_view(c.text)), c.leading);
        EXPECT_EQ(corvath::readFiniteNumber(std::string_view(c.text)), c.option);

        // Typed into a trim read-out, a knob's box or a host's text field.
        EXPECT_EQ(TrimReadoutAttachment::parseDecibels(c.text), c.leading);
        const auto clamped = static_cast<float>(juce::jlimit(-24.0, 24.0, c.leading));
        EXPECT_EQ(input.convertFrom0to1(input.getValueForText(c.text)),
                  input.convertFrom0to1(input.convertTo0to1(clamped)));
    }
}

TEST(NumberReading, IsCorrectlyRoundedWhereTheFrameworkTruncates)
{
    // 18 significant digits and more: the framework's reader drops the rest.
    EXPECT_EQ(corvath::readLeadingNumber(std::string_view("0.100000000000000005551115123125782702118")), 0.1);
    EXPECT_EQ(corvath::readLeadingNumber(std::string_view("33.29999923706055")), static_cast<double>(33.3f));
    EXPECT_EQ(corvath::readLeadingNumber(std::string_view("1.7976931348623157e308")),
              std::numeric_limits<double>::max());
    EXPECT_EQ(corvath::readLeadingNumber(std::string_view("4.9406564584124654e-324")),
              std::numeric_limits<double>::denorm_min());
}

// The state's text must stay byte for byte what the framework's juce::var writes in the C locale.
// Compared directly, for every value on every parameter's grid, and for values far off the grids.
TEST(NumberWriting, StateTextIsTheFrameworksForEveryValueOnEveryGrid)
{
    int compared = 0, different = 0;
    for (const auto& definition : corvath::parameterDefinitions())
    {
        const juce::NormalisableRange<float> range{definition.start, definition.end, definition.step};
        const auto steps =
            static_cast<int>(std::lround((definition.end - definition.start) / definition.step));
        for (int n = 0; n <= steps; ++n)
        {
            const auto value = static_cast<double>(
                range.snapToLegalValue(definition.start + static_cast<float>(n) * definition.step));
            const auto expected = juce::var(value).toString();
            ++compared;
            if (corvath::writeStateNumber(value) != expected && ++different <= 10)
                ADD_FAILURE() << definition.id << " " << expected << " written as "
                              << corvath::writeStateNumber(value);
        }
    }
    EXPECT_EQ(different, 0) << "of " << compared;

    const double offGrid[] = {0.0,
                              -0.0,
                              1.0,
                              -5.0,
                              1.0e6,
                              -1.0e6,
                              999999.5,
                              1234567.8901234567,
                              1.0e-5,
                              1.00001e-5,
                              1.2345e-7,
                              0.1,
                              1.0e-4,
                              0.00012345678901234567,
                              123.456,
                              1.0e300,
                              -4.9406564584124654e-324,
                              2147483648.0,
                              65536.5};
    for (const auto value : offGrid)
        EXPECT_EQ(corvath::writeStateNumber(value), juce::var(value).toString()) << value;
}

// The state gate bounds what a save writes by this length: a longer text would let the plug-in
// save a state its own gate refuses.
TEST(NumberWriting, NoStateTextIsLongerThanTheLongestAllowedFor)
{
    const double longest[] = {-0.00009999999999999999,
                              -0.00001000000000000001,
                              -1.7976931348623157e308,
                              -2.2250738585072014e-308,
                              -4.9406564584124654e-324,
                              -999999.9999999999,
                              -0.0999999999999999,
                              std::numeric_limits<double>::quiet_NaN(),
                              -std::numeric_limits<double>::infinity()};
    size_t longestSeen = 0;
    for (const auto value : longest)
    {
        const auto length = static_cast<size_t>(corvath::writeStateNumber(value).getNumBytesAsUTF8());
        EXPECT_LE(length, corvath::longestStateNumberText) << corvath::writeStateNumber(value);
        longestSeen = std::max(longestSeen, length);
    }
    EXPECT_EQ(longestSeen, corvath::longestStateNumberText) << "the bound is the longest text, not more";
}

TEST(NumberWriting, ValueTextsAreTheFrameworksWithAPoint)
{
    TarvikAudioProcessor processor;
    struct Case
    {
        const juce::String& id;
        float value;
        const char* text;
    };
    const Case cases[] = {{punchID, 33.3f, "33.30"},  {speedID, 0.0f, "0.00"},   {releaseID, 5.0f, "5"},
                          {releaseID, 300.0f, "300"}, {inputID, -6.5f, "-6.50"}, {outputID, 24.0f, "24.00"}};
    for (const auto& c : cases)
    {
        const auto& parameter = *processor.parameters.getParameter(c.id);
        EXPECT_EQ(parameter.getText(parameter.convertTo0to1(c.value), 0), c.text) << c.id;
        EXPECT_EQ(parameter.getText(parameter.convertTo0to1(c.value), 0),
                  juce::String(c.value, corvath::valueTextDecimals(*corvath::findParameterDefinition(c.id))));
    }
    EXPECT_EQ(corvath::writeDecimal(1234567.0, 0), "1.23457e+06");
    EXPECT_EQ(corvath::writeDecimal(-0.005, 2), "-0.01");
}
} // namespace
