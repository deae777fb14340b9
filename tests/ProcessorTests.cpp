/*
 * Checks the fixed answers the processor gives a host: its name, no MIDI, tail or latency, an
 * editor, and single precision only. It also expects no bypass parameter and a single program that
 * ignores selection and renaming. Buses must be one enabled stereo input and one stereo output,
 * and the factory must return a distinct processor on each call.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

TEST(Processor, AnswersTheSimpleHostQueries)
{
    TarvikAudioProcessor processor;
    EXPECT_EQ(processor.getName(), "Corvath Transient Designer");
    EXPECT_EQ(processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_FALSE(processor.isMidiEffect());
    EXPECT_TRUE(processor.hasEditor());
    EXPECT_EQ(processor.getLatencySamples(), 0);
    EXPECT_FALSE(processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ(processor.getBypassParameter(), nullptr);
}

TEST(Processor, HasOneFixedEmptyProgram)
{
    TarvikAudioProcessor processor;
    EXPECT_EQ(processor.getNumPrograms(), 1);
    // Selecting program 3 leaves the current program at 0, and renaming program 0 leaves its name
    // empty.
    processor.setCurrentProgram(3);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    processor.changeProgramName(0, "Drums");
    EXPECT_EQ(processor.getProgramName(0), "");
    EXPECT_EQ(processor.getProgramName(7), "");
}

TEST(Processor, DeclaresOneStereoInputAndOneStereoOutputBus)
{
    TarvikAudioProcessor processor;
    ASSERT_EQ(processor.getBusCount(true), 1);
    ASSERT_EQ(processor.getBusCount(false), 1);
    EXPECT_EQ(processor.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor.getBus(true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ(processor.getBus(false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE(processor.getBus(true, 0)->isEnabled());
}

TEST(Processor, FactoryCreatesANewProcessorEachTime)
{
    // Both instances are owned by unique_ptr, so each is deleted at the end of the test.
    std::unique_ptr<juce::AudioProcessor> first(createPluginFilter());
    std::unique_ptr<juce::AudioProcessor> second(createPluginFilter());
    EXPECT_NE(dynamic_cast<TarvikAudioProcessor*>(first.get()), nullptr);
    EXPECT_NE(first.get(), second.get());
}
