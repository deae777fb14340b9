#pragma once

#include "audio/SampleFormat.h"

#include <JuceHeader.h>

#include <vector>

namespace corvath::cli
{
/**
    Where a file's channels go, in the audio library's speaker positions (SF_CHANNEL_MAP_...),
    and the WAVE channel mask that says the same: one bit per speaker, the channels in the
    bits' order.
*/
using ChannelLayout = std::vector<int>;

/** The mask for a layout, or 0 where WAVE cannot say it (a position it has no bit for, two
    channels on one speaker, or channels out of the bits' order). */
juce::uint32 waveChannelMask(const ChannelLayout& layout);

/** The layout a mask gives, in the positions the library reads back from a WAVE file. */
ChannelLayout layoutOfMask(juce::uint32 mask);

/** The layout that a file of this many channels is taken to have when it names none: the
    order FLAC defines for one to eight channels (mono as centre, stereo, 3.0, quad, 5.0, 5.1,
    6.1, 7.1), which WAVE readers assume too. Empty beyond eight channels. */
ChannelLayout defaultChannelLayout(int numChannels);

/** The mask a WAV output gives its channels: the input's layout where WAVE can say it, else
    the default for the channel count (0 beyond eight channels: no positions). */
juce::uint32 waveChannelMaskFor(const ChannelLayout& inputLayout, int numChannels);

/** Whether a WAV output needs the extensible format block, as other tools write it: for more
    than two channels, integer samples of more than 16 bits, or a layout other than the default.
    Mono and stereo float keep the plain float block, which readers take without complaint. */
bool needsExtensibleWave(int numChannels, SampleFormat sampleFormat, juce::uint32 channelMask);
} // namespace corvath::cli
