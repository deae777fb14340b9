// The renderer's output layer in process, where a property would otherwise take gigabytes to
// show: which header a long WAV gets, and where a container's size runs out.

#include "RendererProcess.h"
#include "audio/AudioFileFormats.h"
#include "audio/OutputAudioFile.h"
#include "audio/OutputContainer.h"
#include "common/CliError.h"

#include <JuceHeader.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

namespace
{
using namespace corvath::cli;
using ::testing::HasSubstr;

class RendererOutput : public ::testing::Test
{
protected:
    void SetUp() override { folder = corvath::test::createPrivateScratchFolder("corvath-output-test"); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder;
    const AudioFileFormats formats{};
    const OutputEncoding int24{SampleFormat::int24, std::nullopt, {}};
};

TEST_F(RendererOutput, AWavOutgrowingItsSizesBecomesRf64AndOneOfUnknownLengthOnlyIfItMust)
{
    EXPECT_EQ(wavHeaderFor(44100 * 4), WavHeader::wav);
    EXPECT_EQ(wavHeaderFor(largestAudioBehind32BitSizes), WavHeader::wav);
    EXPECT_EQ(wavHeaderFor(largestAudioBehind32BitSizes + 1), WavHeader::rf64);
    EXPECT_EQ(wavHeaderFor(std::nullopt), WavHeader::rf64UnlessItFits);

    // The header chosen is the header written: a few frames of what was announced as 12 GB are
    // an RF64 file, and the same frames of unknown length a WAV, since they fit one.
    struct Case
    {
        const char* name;
        std::optional<juce::int64> expectedFrames;
        const char* magic;
    };
    const Case cases[] = {
        {"known.wav", 480, "RIFF"},
        {"long.wav", juce::int64{2} << 30, "RF64"},
        {"unknown.wav", std::nullopt, "RIFF"},
    };
    juce::AudioBuffer<float> frames(2, 480);
    frames.clear();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto target = folder.getChildFile(c.name);
        OutputAudioFile output(target, formats.of(FormatKind::wav), 48000.0, 2, int24, {}, c.expectedFrames);
        output.write(frames, frames.getNumSamples());
        output.commit(false);
        juce::MemoryBlock written;
        ASSERT_TRUE(target.loadFileAsData(written));
        EXPECT_EQ(juce::String::fromUTF8(static_cast<const char*>(written.getData()), 4), c.magic);
        std::unique_ptr<juce::AudioFormatReader> reader(
            juce::WavAudioFormat().createReaderFor(new juce::FileInputStream(target), true));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->lengthInSamples, frames.getNumSamples());
    }
}

TEST_F(RendererOutput, AnAiffThatCannotHoldTheAudioIsRefusedNamingWhatCan)
{
    const auto target = folder.getChildFile("long.aiff");
    const auto framesThatFit = largestAudioBehind32BitSizes / 6;
    EXPECT_NO_THROW(
        OutputAudioFile(target, formats.of(FormatKind::aiff), 48000.0, 2, int24, {}, framesThatFit));
    try
    {
        OutputAudioFile output(target, formats.of(FormatKind::aiff), 48000.0, 2, int24, {},
                               framesThatFit + 1);
        FAIL() << "an AIFF of more than 4 GB was begun";
    }
    catch (const CliError& error)
    {
        EXPECT_THAT(error.what(), HasSubstr("outgrow an AIFF file"));
        EXPECT_THAT(error.what(), HasSubstr(".rf64, .w64 or .flac"));
    }
    EXPECT_FALSE(target.exists());
}
} // namespace
