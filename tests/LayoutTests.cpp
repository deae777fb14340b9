/*
 * Checks which bus layouts the processor accepts and whether a host can apply them. A table of
 * input and output channel sets, some with no input bus at all, is tried against
 * isBusesLayoutSupported. Rows with exactly one bus each way are also applied with setBusesLayout,
 * which must leave stereo in place when it refuses. Further tests check the channel-count helper's
 * two layouts and the processor's single fixed bus in each direction.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

// One layout to try, with the verdict expected for it.
struct LayoutCase
{
    const char* description;
    std::optional<Set> input; // empty: the layout has no input bus at all
    // When empty, the layout has no output bus at all.
    std::optional<Set> output;
    bool accepted;
};

// A missing set leaves that side's bus list empty, so "no input bus" differs from a disabled input
// bus.
juce::AudioProcessor::BusesLayout makeLayout(const LayoutCase& row)
{
    juce::AudioProcessor::BusesLayout layout;
    if (row.input.has_value())
        layout.inputBuses.add(*row.input);
    if (row.output.has_value())
        layout.outputBuses.add(*row.output);
    return layout;
}

// Only matching mono and matching stereo are accepted; mixed, disabled, surround, discrete and
// ambisonic sets are all refused.
const LayoutCase layoutCases[] = {
    {"mono to mono", Set::mono(), Set::mono(), true},
    {"stereo to stereo", Set::stereo(), Set::stereo(), true},
    {"mono to stereo", Set::mono(), Set::stereo(), false},
    {"stereo to mono", Set::stereo(), Set::mono(), false},
    {"stereo in, output disabled", Set::stereo(), Set::disabled(), false},
    {"input disabled, mono out", Set::disabled(), Set::mono(), false},
    {"no input bus, stereo out", std::nullopt, Set::stereo(), false},
    {"both disabled", Set::disabled(), Set::disabled(), false},
    {"5.1 on both sides", Set::create5point1(), Set::create5point1(), false},
    {"LCR on both sides", Set::createLCR(), Set::createLCR(), false},
    {"two discrete channels on both sides", Set::discreteChannels(2), Set::discreteChannels(2), false},
    {"one discrete channel on both sides", Set::discreteChannels(1), Set::discreteChannels(1), false},
    {"first-order ambisonics on both sides", Set::ambisonic(1), Set::ambisonic(1), false},
};
} // namespace

TEST(ChannelLayouts, OnlyMonoToMonoAndStereoToStereoAreAccepted)
{
    for (const auto& row : layoutCases)
    {
        SCOPED_TRACE(row.description);
        TarvikAudioProcessor processor;
        const auto layout = makeLayout(row);

        EXPECT_EQ(processor.isBusesLayoutSupported(layout), row.accepted);

        // A host can only apply what the test accepts; a refused layout leaves the buses as they were.
        if (layout.inputBuses.size() == 1 && layout.outputBuses.size() == 1)
        {
            EXPECT_EQ(processor.setBusesLayout(layout), row.accepted);
            // A fresh processor starts in stereo, so a refused layout must leave stereo on both
            // sides.
            EXPECT_EQ(processor.getChannelLayoutOfBus(true, 0), row.accepted ? *row.input : Set::stereo());
            EXPECT_EQ(processor.getChannelLayoutOfBus(false, 0), row.accepted ? *row.output : Set::stereo());
        }
    }
}

// Every front end, the renderer and the tests ask for their layout by channel count: one channel is
// mono in and out, two are stereo in and out, and the processor takes both.
TEST(ChannelLayouts, ChannelCountsGiveTheTwoAcceptedLayouts)
{
    const struct
    {
        int numChannels;
        Set expected;
    } rows[] = {{1, Set::mono()}, {2, Set::stereo()}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.numChannels);
        // One channel must give mono and two must give stereo, each with one input and one output
        // bus.
        const auto layout = corvath::busesLayoutFor(row.numChannels);
        ASSERT_EQ(layout.inputBuses.size(), 1);
        ASSERT_EQ(layout.outputBuses.size(), 1);
        EXPECT_EQ(layout.getMainInputChannelSet(), row.expected);
        EXPECT_EQ(layout.getMainOutputChannelSet(), row.expected);
        TarvikAudioProcessor processor;
        EXPECT_TRUE(processor.setBusesLayout(layout));
        // The applied layout must actually change the channel count, for example to 1 for mono.
        EXPECT_EQ(processor.getTotalNumOutputChannels(), row.numChannels);
    }
}

TEST(ChannelLayouts, ProcessorKeepsOneMainBusEachWayStartingInStereo)
{
    TarvikAudioProcessor processor;
    EXPECT_EQ(processor.getBusCount(true), 1);
    EXPECT_EQ(processor.getBusCount(false), 1);
    EXPECT_EQ(processor.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor.getChannelLayoutOfBus(true, 0), Set::stereo());
    EXPECT_EQ(processor.getChannelLayoutOfBus(false, 0), Set::stereo());
    // The bus count is fixed at one main bus each way: none can be added or removed.
    EXPECT_FALSE(processor.canAddBus(true));
    EXPECT_FALSE(processor.canAddBus(false));
    EXPECT_FALSE(processor.canRemoveBus(true));
    EXPECT_FALSE(processor.canRemoveBus(false));
}
