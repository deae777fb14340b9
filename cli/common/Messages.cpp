#include "common/Messages.h"

namespace corvath::cli
{
juce::String errorLine(const juce::String& message)
{
    return "corvath-render: error: " + message;
}

juce::String warningLine(const juce::String& message)
{
    return "corvath-render: warning: " + message;
}

void printLine(std::FILE* stream, const juce::String& line)
{
    std::fputs((line + "\n").toRawUTF8(), stream);
    std::fflush(stream);
}
} // namespace corvath::cli
