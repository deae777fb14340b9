#include "EditorTestHelpers.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <locale>
#include <stdexcept>

// Some hosts set the process's global locale from the user's environment. With decimal commas,
// saved states, value texts and read-outs must still hold exactly what the C locale gives.

namespace
{
constexpr const char* commaLocaleName = "de_DE.UTF-8"; // installed by scripts/install-deps.sh

/** Makes a locale the process's global one (C++ and C alike, as std::locale::global does) until
    destroyed. */
class GlobalLocale
{
public:
    explicit GlobalLocale(const std::locale& locale) : previous(std::locale::global(locale)) {}
    ~GlobalLocale() { std::locale::global(previous); }

private:
    std::locale previous;
    JUCE_DECLARE_NON_COPYABLE(GlobalLocale)
};

std::optional<std::locale> commaLocale()
{
    try
    {
        return std::locale(commaLocaleName);
    }
    catch (const std::runtime_error&)
    {
        return std::nullopt;
    }
}

const std::array<std::pair<const juce::String*, float>, 5> settings{
    {{&punchID, 33.3f}, {&speedID, 0.01f}, {&releaseID, 153.0f}, {&inputID, -6.5f}, {&outputID, -23.99f}}};

void applySettings(TarvikAudioProcessor& processor)
{
    for (const auto& [id, value] : settings)
    {
        auto* parameter = processor.parameters.getParameter(*id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }
}

juce::MemoryBlock save(TarvikAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation(blob);
    return blob;
}

TEST(CommaLocale, StateValueTextsAndReadoutsKeepThePoint)
{
    TarvikAudioProcessor processor;
    applySettings(processor);
    const auto savedInC = save(processor);

    const auto comma = commaLocale();
    if (!comma.has_value())
        GTEST_SKIP() << commaLocaleName << " is not installed: run scripts/install-deps.sh";
    const GlobalLocale withCommas(*comma);
    ASSERT_EQ(std::use_facet<std::numpunct<char>>(std::locale()).decimal_point(), ',');

    // Saving: the same bytes as in the C locale, so points.
    EXPECT_EQ(save(processor), savedInC);
    TarvikAudioProcessor written;
    applySettings(written);
    EXPECT_EQ(save(written), savedInC);

    // Restoring: the exact values.
    TarvikAudioProcessor restored;
    restored.setStateInformation(savedInC.getData(), static_cast<int>(savedInC.getSize()));
    for (const auto& [id, value] : settings)
        EXPECT_EQ(restored.parameters.getRawParameterValue(*id)->load(),
                  processor.parameters.getRawParameterValue(*id)->load())
            << *id;

    // Value texts, knobs and read-outs.
    auto& punch = *restored.parameters.getParameter(punchID);
    EXPECT_EQ(punch.getCurrentValueAsText(), "33.30");
    EXPECT_EQ(punch.getValueForText("12.5"), punch.convertTo0to1(12.5f));

    std::unique_ptr<juce::AudioProcessorEditor> editor{restored.createEditorIfNeeded()};
    ASSERT_NE(editor, nullptr);
    const std::pair<int, const char*> shown[] = {{0, "33.30 %"}, {1, "0.01 %"}, {2, "153 ms"}};
    for (const auto& [child, text] : shown)
    {
        auto* box = textBoxOf(*editor->getChildComponent(child));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->getText(), text);
    }
    EXPECT_EQ(dynamic_cast<juce::Label&>(*editor->getChildComponent(3)).getText(), "-6.50 dB");
    EXPECT_EQ(dynamic_cast<juce::Label&>(*editor->getChildComponent(4)).getText(), "-23.99 dB");
}
} // namespace
