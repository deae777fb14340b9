#pragma once

#include <JuceHeader.h>

#include <optional>

namespace corvath::cli
{
/**
    One JSON object written on one line, its members in the order they are added and spaced as
    the framework writes an object on one line: {"name": "a.wav", "levels": {"peak": -1.5}}.

    The framework's writer cannot round a number (it writes -9.615600000000001 for -9.6156), so
    the renderer's reports are written here, where each figure carries the decimals it means.
    Texts are escaped as valid JSON; anything missing or not finite is written as null.
*/
class JsonLine
{
public:
    /** A text: escaped, non-ASCII as \u escapes, so the line is ASCII whatever the names hold. */
    JsonLine& text(juce::StringRef key, const juce::String& value);

    /** A list of texts. */
    JsonLine& texts(juce::StringRef key, const juce::StringArray& values);

    /** A measurement rounded to the given decimals (1 or more), trailing zeros trimmed but
        always a decimal (60.0), never -0.0; null when there is none or it is not finite. */
    JsonLine& number(juce::StringRef key, std::optional<double> value, int decimals);

    /** A count; null when there is none. */
    JsonLine& integer(juce::StringRef key, std::optional<juce::int64> value);

    /** true or false; null when there is none. */
    JsonLine& boolean(juce::StringRef key, std::optional<bool> value);

    /** A member whose value is unknown. */
    JsonLine& null(juce::StringRef key);

    /** A nested object. */
    JsonLine& object(juce::StringRef key, const JsonLine& members);

    /** The object, without a line break. */
    juce::String toString() const;

private:
    JsonLine& member(juce::StringRef key, const juce::String& json);

    juce::String members;
};
} // namespace corvath::cli
