/*
 * Checks how the processor glides parameter changes. After prepareToPlay, each change becomes a
 * ramp that moves one step per processed block, and the sample rate sets how many blocks the ramp
 * takes (44 at 44.1 kHz). The helpers drive a processor by setting a parameter and processing
 * empty blocks, then read the smoothed value or the envelopes' release times. Changes made before
 * any preparation are taken over at once. A preparation at a usable rate starts from the current
 * settings with no glide.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

using corvath::ParameterIndex;
using corvath::test::processEmptyBlock;
using corvath::test::setParameter;

namespace
{
float currentInputTrim(const TarvikAudioProcessor& processor)
{
    return processor.getSmoothedValue(ParameterIndex::input).getCurrentValue();
}

// Counts processed blocks until the value stops smoothing and always processes at least one, so a
// value that is already settled reports 1. After 1000 blocks the loop gives up and returns 1001,
// which fails any smaller expected count.
int blocksUntilSettled(TarvikAudioProcessor& processor, ParameterIndex index)
{
    int blocks = 0;
    while (processor.getSmoothedValue(index).isSmoothing() || blocks == 0)
    {
        processEmptyBlock(processor);
        ++blocks;
        if (blocks > 1000)
            break;
    }
    return blocks;
}
// Prepared at 44.1 kHz, "input" moved to -12 dB, ten of its 44 ramp steps drawn.
void startInputRampAndRunTenBlocks(TarvikAudioProcessor& processor)
{
    processor.prepareToPlay(44100.0, 512);
    setParameter(processor, inputID, -12.0f);
    for (int block = 0; block < 10; ++block)
        processEmptyBlock(processor);
}
} // namespace

TEST(Smoothing, RampLengthInBlocksFollowsTheSampleRate)
{
    struct Case
    {
        double sampleRate;
        int blocks;
    };
    // Each expected count is the rate in kHz with its fraction dropped: 22050 gives 22 and 176400
    // gives 176.
    const Case cases[] = {{22050, 22}, {44100, 44},   {48000, 48},  {88200, 88},
                          {96000, 96}, {176400, 176}, {192000, 192}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sampleRate);
        TarvikAudioProcessor processor;
        processor.prepareToPlay(c.sampleRate, 512);
        setParameter(processor, outputID, -6.0f);
        EXPECT_EQ(blocksUntilSettled(processor, ParameterIndex::output), c.blocks);
        // Exact equality: the final value must be the target itself, not a sum of steps close to
        // it.
        EXPECT_EQ(processor.getSmoothedValue(ParameterIndex::output).getCurrentValue(), -6.0f);
    }
}

TEST(Smoothing, AChangeAfterPreparationGlidesOneStepPerBlock)
{
    TarvikAudioProcessor processor;
    processor.prepareToPlay(44100.0, 512);
    setParameter(processor, inputID, -12.0f);

    processEmptyBlock(processor);
    // One step is (-12 - 0) / 44 = -0.2727273, and the second block doubles it.
    EXPECT_FLOAT_EQ(currentInputTrim(processor), -0.2727273f);
    processEmptyBlock(processor);
    EXPECT_FLOAT_EQ(currentInputTrim(processor), -0.5454546f);

    // Blocks 3 to 43 bring the total to 43 blocks, one step short of the target; the 44th block
    // reaches it.
    for (int block = 3; block < 44; ++block)
        processEmptyBlock(processor);
    EXPECT_NE(currentInputTrim(processor), -12.0f);
    processEmptyBlock(processor);
    EXPECT_EQ(currentInputTrim(processor), -12.0f);
}

TEST(Smoothing, ReleaseIsDrawnTwicePerBlockSlowFollowerFirst)
{
    TarvikAudioProcessor processor;
    processor.prepareToPlay(44100.0, 512);
    setParameter(processor, releaseID, 100.0f);

    // Release is drawn twice in each block, the slow follower first. With a step of (100 - 5) / 44
    // = 2.159091, the slow follower gets 5 + 2.159091 and the fast one 5 + 2 × 2.159091 =
    // 9.318182.
    processEmptyBlock(processor);
    EXPECT_NEAR(processor.getSlowEnvelope().releaseMs, 7.159091f, 1e-5);
    EXPECT_NEAR(processor.getFastEnvelope().releaseMs, 9.318182f, 1e-5);

    // After 21 blocks, 42 steps are drawn. Block 22 gives the slow follower step 43 and the fast
    // one step 44, the target, so the slow follower stays one step behind.
    for (int block = 2; block < 22; ++block)
        processEmptyBlock(processor);
    EXPECT_NE(processor.getSlowEnvelope().releaseMs, 100.0f);
    processEmptyBlock(processor);
    EXPECT_NE(processor.getSlowEnvelope().releaseMs, 100.0f);
    EXPECT_EQ(processor.getFastEnvelope().releaseMs, 100.0f);
}

TEST(Smoothing, PreparationStartsAtTheCurrentSettingsWithoutAGlide)
{
    TarvikAudioProcessor processor;
    // All three are set before the first preparation, so the preparation starts them at these
    // values instead of gliding from the defaults.
    setParameter(processor, inputID, -12.0f);
    setParameter(processor, releaseID, 100.0f);
    setParameter(processor, punchID, 80.0f);
    processor.prepareToPlay(44100.0, 512);

    processEmptyBlock(processor);
    EXPECT_EQ(currentInputTrim(processor), -12.0f);
    EXPECT_EQ(processor.getSlowEnvelope().releaseMs, 100.0f);
    EXPECT_EQ(processor.getFastEnvelope().releaseMs, 100.0f);
    EXPECT_FALSE(processor.getSmoothedValue(ParameterIndex::punch).isSmoothing());

    // Preparing again while a ramp runs ends the ramp at the current setting.
    setParameter(processor, inputID, 6.0f);
    processEmptyBlock(processor);
    // This preparation also changes the rate and block size, and it cuts short the one-step-old
    // ramp towards 6 dB.
    processor.prepareToPlay(48000.0, 256);
    processEmptyBlock(processor);
    EXPECT_EQ(currentInputTrim(processor), 6.0f);
}

TEST(Smoothing, MovingOneParameterLeavesTheOthersUntouched)
{
    TarvikAudioProcessor processor;
    startInputRampAndRunTenBlocks(processor);

    // A copy of the smoothed value, so stepping it below leaves the processor's own ramp alone.
    const auto inputBefore = processor.getSmoothedValue(ParameterIndex::input);
    setParameter(processor, punchID, 50.0f);
    processEmptyBlock(processor);

    EXPECT_TRUE(processor.getSmoothedValue(ParameterIndex::punch).isSmoothing());
    // The input ramp went on by exactly one step; it was not restarted.
    auto expectedInput = inputBefore;
    expectedInput.getNextValue();
    EXPECT_EQ(currentInputTrim(processor), expectedInput.getCurrentValue());
    for (auto index : {ParameterIndex::speed, ParameterIndex::release, ParameterIndex::output})
        EXPECT_FALSE(processor.getSmoothedValue(index).isSmoothing());
}

TEST(Smoothing, AChangeDuringARampRestartsItAtFullLength)
{
    TarvikAudioProcessor processor;
    startInputRampAndRunTenBlocks(processor);

    setParameter(processor, inputID, 6.0f);
    // The restart counts a full 44 blocks from where the value stood after ten.
    EXPECT_EQ(blocksUntilSettled(processor, ParameterIndex::input), 44);
    EXPECT_EQ(currentInputTrim(processor), 6.0f);
}

TEST(Smoothing, AChangeAndAChangeBackBetweenBlocksStillRestartTheRamp)
{
    // A preparation without a usable rate in between must not lose the pending restart.
    for (const bool preparedWithoutRate : {false, true})
    {
        SCOPED_TRACE(preparedWithoutRate ? "with a rate-0 preparation in between" : "between two blocks");
        TarvikAudioProcessor processor;
        startInputRampAndRunTenBlocks(processor);
        const float midRamp = currentInputTrim(processor);

        // As if both changes had landed between two blocks: a fresh full-length ramp
        // from where the value stands towards -12.
        setParameter(processor, inputID, 3.0f);
        setParameter(processor, inputID, -12.0f);
        if (preparedWithoutRate)
            processor.prepareToPlay(0.0, 512);
        processEmptyBlock(processor);
        // The fresh ramp covers the whole distance from the mid-ramp value in 44 steps. One step
        // is drawn by the block above, so 43 blocks remain.
        const float step = (-12.0f - midRamp) / 44.0f;
        EXPECT_EQ(currentInputTrim(processor), midRamp + step);
        EXPECT_EQ(blocksUntilSettled(processor, ParameterIndex::input), 43);
    }
}

TEST(Smoothing, BeforePreparationAChangeIsTakenOverAtOnce)
{
    TarvikAudioProcessor processor;
    // No prepareToPlay has run yet, so there is no ramp length to glide with.
    setParameter(processor, outputID, -9.0f);
    processEmptyBlock(processor);
    EXPECT_EQ(processor.getSmoothedValue(ParameterIndex::output).getCurrentValue(), -9.0f);
    EXPECT_FALSE(processor.getSmoothedValue(ParameterIndex::output).isSmoothing());
}

TEST(Smoothing, PreparingWithoutAUsableRateKeepsTheRampLength)
{
    TarvikAudioProcessor processor;
    processor.prepareToPlay(44100.0, 512);
    setParameter(processor, speedID, 40.0f);
    processor.prepareToPlay(0.0, 512);
    // A rate of 0 is stored as the host rate, yet the ramp keeps the 44 steps set at 44.1 kHz.
    EXPECT_EQ(processor.getHostSampleRate(), 0.0f);
    // The change is taken over as a target with the old 44-step ramp.
    EXPECT_EQ(blocksUntilSettled(processor, ParameterIndex::speed), 44);
    EXPECT_EQ(processor.getSmoothedValue(ParameterIndex::speed).getCurrentValue(), 40.0f);
}
