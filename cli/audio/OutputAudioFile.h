#pragma once

#include "audio/AudioFileFormats.h"
#include "audio/AudioMetadata.h"
#include "audio/ChannelLayout.h"
#include "audio/OutputEncoding.h"
#include "audio/WavStream.h"
#include "posix/PendingFile.h"

#include <JuceHeader.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvath::cli
{
/**
    Where a render's audio goes: a file written beside its target and renamed into place
    once complete, or a WAV stream on standard output. Float output keeps every value, as a
    host's float bounce does; integer and lossy output clip at full scale, counted, without
    dither. A sample that is not a number has no value to keep: it is written as silence,
    counted apart from the clipped ones.
*/
class OutputAudioFile
{
public:
    /** A file in the given format, carrying the input's metadata as far as the format holds it,
        of expectedFrames frames, or of a length not known before it ends when that is empty.
        Throws a processing failure when the audio is known to outgrow the format. */
    OutputAudioFile(const juce::File& target, const AudioFileFormat& format, double sampleRate,
                    int numChannels, const OutputEncoding& encoding, const AudioMetadata& metadata,
                    std::optional<juce::int64> expectedFrames);

    /** A WAV stream on standard output of exactly totalFrames frames, or of a length not known
        before it ends when totalFrames is negative; its header names the input's speakers. */
    OutputAudioFile(double sampleRate, int numChannels, const OutputEncoding& encoding,
                    juce::int64 totalFrames, const ChannelLayout& inputLayout);
    ~OutputAudioFile();

    /** What of the input's metadata the output has no place for: "channel layout", "title", ...
        A file's strings, broadcast extension, cues and loops are known once it is finished: they
        are what reads back from it. */
    const juce::StringArray& metadataNotKept() const noexcept { return notKept; }

    /** Appends the frames at the start of the buffer; clipping output clips them in place. */
    void write(juce::AudioBuffer<float>& frames, int numFrames);

    /** Completes the content: a stream is ended, a file is closed and checked to read back
        whole. A stream whose header gave a length that its frames fall short of is a failure:
        its reader has been promised audio that never came, and silence in its place would be
        invented. */
    void finish();

    /** Completes the output if not yet done, and renames a file into place. */
    void commit(bool replaceExisting);

    juce::int64 clippedSamples() const noexcept { return numClipped; }
    /** Samples without a value (NaN, infinity) that clipping output wrote as silence. */
    juce::int64 silencedSamples() const noexcept { return numSilenced; }

    /** The written file, before it takes its name: to measure what a lossy encoder made. */
    juce::File writtenFile() const { return pending ? pending->temporaryFile() : juce::File(); }

private:
    void carry(const AudioMetadata& metadata);
    void carryChannelLayout(const ChannelLayout& layout);
    void refuseWhatOutgrowsTheFormat(juce::int64 framesToCome) const;
    void keepTimeReferenceAsComment();
    void verifyWrittenFile();
    void noteMetadataNotKept(sf_private_tag* written);
    juce::String shownTarget() const;

    std::optional<PendingFile> pending;
    std::unique_ptr<WavStream> stream;
    sf_private_tag* sound = nullptr;
    FormatKind kind = FormatKind::wav;
    OutputEncoding writtenEncoding;
    int channels;
    double rate;
    juce::uint32 waveMask = 0; // the speakers a WAV output names
    juce::StringArray notKept;
    AudioMetadata carried;
    bool timeReferenceIsAComment = false;
    juce::int64 streamFrames = 0;
    juce::int64 bytesPerFrame = 0;            // of a lossless output's samples
    std::optional<juce::int64> framesThatFit; // where the format's sizes bound the audio
    std::vector<float> interleaved;
    // Bytes per sample where the renderer packs the file's integer samples itself; 0 where the
    // library converts them.
    int packedBytesPerSample = 0;
    std::vector<unsigned char> packed;
    juce::int64 framesWritten = 0;
    juce::int64 numClipped = 0;
    juce::int64 numSilenced = 0;
    bool finished = false;
};
} // namespace corvath::cli
