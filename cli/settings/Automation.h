#pragma once

#include <JuceHeader.h>

#include <vector>

namespace corvath::cli
{
/** One line of an automation file: a parameter moved to a value at a time. */
struct AutomationMove
{
    double seconds = 0.0;
    size_t parameterIndex = 0; // in host order
    float value = 0.0f;        // in the parameter's units, within its range
};

/** The moves of an automation file in the order they are played: by time, then by line. */
struct Automation
{
    std::vector<AutomationMove> moves;

    /** The first sample of the move's block: the first block starting at or after this index. */
    static juce::int64 targetSample(const AutomationMove& move, double sampleRate);

    /** How many moves no block of a file this long reaches: they would start after its last block. */
    int numUnreachedMoves(double sampleRate, juce::int64 lengthInFrames, int blockSize) const;
};

/** The largest automation file read: some hundred thousand moves, far more than any session
    holds; an endless source (/dev/zero) is refused once past it. */
constexpr size_t largestAutomationBytes = size_t{16} << 20;

/** Reads "TIME PARAMETER VALUE" lines; throws a usage error naming the file and the line for
    any bad one, and a processing failure when the file cannot be read. */
Automation loadAutomation(const juce::File& file);

/** The same for text already read, with the name to show in messages. */
Automation parseAutomation(const juce::String& text, const juce::String& quotedName);
} // namespace corvath::cli
