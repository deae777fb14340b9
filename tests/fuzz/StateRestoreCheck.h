#pragma once

#include <JuceHeader.h>

#include <cstddef>
#include <cstdint>

namespace corvath::fuzz
{
/**
    Feeds arbitrary bytes to a fresh processor's setStateInformation, then saves and
    restores again, and describes every broken promise of state restoring:
    - each parameter is finite, inside its range and already on its step;
    - the blob the processor then saves restores to the same values, both into the
      processor that saved it and into a fresh one;
    - where the gate accepted the input, it accepts that saved blob too, a fresh
      processor restoring it saves the very same bytes, and so does a processor that
      restored the input twice.

    Returns an empty array when every promise holds. Shared by the libFuzzer target
    and the corpus replay in the test suite, so both check exactly the same thing.
*/
juce::StringArray checkStateRestore(const uint8_t* data, size_t size);
} // namespace corvath::fuzz
