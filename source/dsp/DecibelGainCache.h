#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstring>

namespace corvath
{
/**
    juce::Decibels::decibelsToGain for the argument of the last call, remembered. The trims,
    speed and punch stay put over most blocks, and one pow() costs as much as several samples
    of the followers: with short blocks that would add up. The cache is keyed on the argument's
    exact bits, so the gain is always the one the conversion gives for that argument.
*/
class DecibelGainCache
{
public:
    float gainFor(float decibels) noexcept
    {
        if (std::memcmp(&decibels, &lastDecibels, sizeof decibels) != 0)
        {
            lastDecibels = decibels;
            lastGain = juce::Decibels::decibelsToGain(decibels);
        }
        return lastGain;
    }

private:
    float lastDecibels = 0.0f;
    float lastGain = 1.0f; // 10^0, exactly
};
} // namespace corvath
