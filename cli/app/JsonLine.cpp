#include "app/JsonLine.h"

#include "NumberText.h"

#include <cmath>

namespace corvath::cli
{
namespace
{
// The framework's escaping writes JSON's own escapes and \u for every other character outside
// printable ASCII, but the bell as "\a", which JSON does not have: a bell is written as \u0007.
juce::String quoted(const juce::String& text)
{
    constexpr juce::juce_wchar bell = '\a';
    juce::String written = "\"";
    int from = 0;
    for (int at = text.indexOfChar(bell); at >= 0; at = text.indexOfChar(from, bell))
    {
        written << juce::JSON::escapeString(text.substring(from, at)) << "\\u0007";
        from = at + 1;
    }
    return written + juce::JSON::escapeString(text.substring(from)) + "\"";
}

juce::String rounded(double value, int decimals)
{
    jassert(decimals >= 1);
    const double scale = std::pow(10.0, decimals);
    const double scaled = std::round(value * scale) / scale;
    const double near = std::isfinite(scaled) ? scaled : value;   // so large that it has no decimals
    auto text = writeDecimal(near == 0.0 ? 0.0 : near, decimals); // never "-0.00"
    if (text.containsChar('.'))
        text = text.trimCharactersAtEnd("0");
    if (text.endsWithChar('.'))
        text << "0"; // a figure stays a decimal: 60.0
    return text;
}
} // namespace

JsonLine& JsonLine::text(juce::StringRef key, const juce::String& value)
{
    return member(key, quoted(value));
}

JsonLine& JsonLine::texts(juce::StringRef key, const juce::StringArray& values)
{
    juce::StringArray written;
    for (const auto& value : values)
        written.add(quoted(value));
    return member(key, "[" + written.joinIntoString(", ") + "]");
}

JsonLine& JsonLine::number(juce::StringRef key, std::optional<double> value, int decimals)
{
    if (!value || !std::isfinite(*value))
        return null(key);
    return member(key, rounded(*value, decimals));
}

JsonLine& JsonLine::integer(juce::StringRef key, std::optional<juce::int64> value)
{
    return value ? member(key, juce::String(*value)) : null(key);
}

JsonLine& JsonLine::boolean(juce::StringRef key, std::optional<bool> value)
{
    if (!value)
        return null(key);
    return member(key, *value ? "true" : "false");
}

JsonLine& JsonLine::null(juce::StringRef key)
{
    return member(key, "null");
}

JsonLine& JsonLine::object(juce::StringRef key, const JsonLine& inner)
{
    return member(key, inner.toString());
}

juce::String JsonLine::toString() const
{
    return "{" + members + "}";
}

JsonLine& JsonLine::member(juce::StringRef key, const juce::String& json)
{
    if (members.isNotEmpty())
        members << ", ";
    members << quoted(key) << ": " << json;
    return *this;
}
} // namespace corvath::cli
