#pragma once

#include <JuceHeader.h>

namespace corvath::cli
{
/**
    Everything that arrives on standard input, kept in a temporary file while the render
    runs: the readers of every format need to seek, and a pipe gives the same samples as the
    file it came from. The copy is removed when this goes, whether the run finished, failed
    or was interrupted.
*/
class StandardInputCopy
{
public:
    /** Copies until the end of the input; throws a processing failure when it cannot. */
    StandardInputCopy();
    ~StandardInputCopy();

    const juce::File& file() const noexcept { return copy; }

private:
    juce::File copy;

    JUCE_DECLARE_NON_COPYABLE(StandardInputCopy)
};
} // namespace corvath::cli
