/*
 * Converts between the library's speaker positions and WAVE channel masks, and chooses the mask
 * and format block a WAV output gets. A layout becomes a mask through bitOf, one bit per channel
 * in rising order. A mask becomes a layout through layoutOfMask. The FLAC-order defaults are
 * stored as masks and expanded the same way.
 */
#include "audio/ChannelLayout.h"

#include <iterator>
#include <sndfile.h>

namespace corvath::cli
{
namespace
{
// The speaker of each WAVE mask bit, from the lowest, as the library names it reading one.
constexpr int positionOfBit[] = {
    SF_CHANNEL_MAP_LEFT,
    SF_CHANNEL_MAP_RIGHT,
    SF_CHANNEL_MAP_CENTER,
    SF_CHANNEL_MAP_LFE,
    SF_CHANNEL_MAP_REAR_LEFT,
    SF_CHANNEL_MAP_REAR_RIGHT,
    SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER,
    SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER,
    SF_CHANNEL_MAP_REAR_CENTER,
    SF_CHANNEL_MAP_SIDE_LEFT,
    SF_CHANNEL_MAP_SIDE_RIGHT,
    SF_CHANNEL_MAP_TOP_CENTER,
    SF_CHANNEL_MAP_TOP_FRONT_LEFT,
    SF_CHANNEL_MAP_TOP_FRONT_CENTER,
    SF_CHANNEL_MAP_TOP_FRONT_RIGHT,
    SF_CHANNEL_MAP_TOP_REAR_LEFT,
    SF_CHANNEL_MAP_TOP_REAR_CENTER,
    SF_CHANNEL_MAP_TOP_REAR_RIGHT,
};
constexpr int numMaskBits = static_cast<int>(std::size(positionOfBit));

// The masks of FLAC's channel orders for one to eight channels.
constexpr juce::uint32 defaultMasks[] = {0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x70F, 0x63F};

// The library reads WAVE's front speakers without "front", and mono as the centre.
int asWavePosition(int position)
{
    // Both front spellings and mono fold onto the positions positionOfBit holds, so either
    // spelling finds the same bit.
    switch (position)
    {
        case SF_CHANNEL_MAP_FRONT_LEFT:
            return SF_CHANNEL_MAP_LEFT;
        case SF_CHANNEL_MAP_FRONT_RIGHT:
            return SF_CHANNEL_MAP_RIGHT;
        case SF_CHANNEL_MAP_FRONT_CENTER:
        case SF_CHANNEL_MAP_MONO:
            return SF_CHANNEL_MAP_CENTER;
        default:
            return position;
    }
}

int bitOf(int position)
{
    for (int bit = 0; bit < numMaskBits; ++bit)
        if (positionOfBit[bit] == asWavePosition(position))
            return bit;
    // A position with no mask bit gives -1. waveChannelMask's bit <= previousBit test then rejects
    // it, because previousBit also starts at -1.
    return -1;
}
} // namespace

juce::uint32 waveChannelMask(const ChannelLayout& layout)
{
    juce::uint32 mask = 0;
    int previousBit = -1;
    for (const int position : layout)
    {
        const int bit = bitOf(position);
        // This rejects repeats, descending order and unknown positions alike: {CENTER, LEFT}
        // reaches bit 0 after bit 2, so the result is 0.
        if (bit <= previousBit)
            return 0;
        mask |= 1u << bit;
        previousBit = bit;
    }
    return mask;
}

ChannelLayout layoutOfMask(juce::uint32 mask)
{
    ChannelLayout layout;
    // Bits above the eighteen known positions are dropped.
    for (int bit = 0; bit < numMaskBits; ++bit)
        if ((mask & (1u << bit)) != 0)
            layout.push_back(positionOfBit[bit]);
    return layout;
}

ChannelLayout defaultChannelLayout(int numChannels)
{
    if (numChannels < 1 || numChannels > static_cast<int>(std::size(defaultMasks)))
        return {};
    return layoutOfMask(defaultMasks[numChannels - 1]);
}

juce::uint32 waveChannelMaskFor(const ChannelLayout& inputLayout, int numChannels)
{
    // The input's layout counts only when it names one position per output channel. A 5.1 layout
    // on a stereo output falls to the default 0x3.
    if (static_cast<int>(inputLayout.size()) == numChannels)
        if (const auto mask = waveChannelMask(inputLayout); mask != 0)
            return mask;
    return waveChannelMask(defaultChannelLayout(numChannels));
}

bool needsExtensibleWave(int numChannels, SampleFormat sampleFormat, juce::uint32 channelMask)
{
    const bool wideIntegers = !isFloat(sampleFormat) && bitsPerSample(sampleFormat) > 16;
    // Stereo 16-bit with mask 0x3 keeps the plain block. The same with mask 0x6 (right, centre) or
    // with 24-bit samples needs the extensible one.
    return numChannels > 2 || wideIntegers ||
           channelMask != waveChannelMask(defaultChannelLayout(numChannels));
}
} // namespace corvath::cli
