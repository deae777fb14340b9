#include "NumberText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace corvath
{
namespace
{
constexpr double infinity = std::numeric_limits<double>::infinity();

bool isBlank(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

bool startsWithWord(std::string_view text, std::string_view lowerCaseWord) noexcept
{
    if (text.size() < lowerCaseWord.size())
        return false;
    for (size_t i = 0; i < lowerCaseWord.size(); ++i)
        if ((text[i] | 0x20) != lowerCaseWord[i])
            return false;
    return true;
}

/** Where a decimal mantissa and its exponent end, and roughly how large the number is. */
struct DecimalExtent
{
    size_t end = 0;
    bool hasDigits = false;
    /** The power of ten of the leading non-zero digit, plus one; saturated, for saturating. */
    long long order = 0;
};

DecimalExtent scanDecimal(std::string_view text, size_t from) noexcept
{
    // The exponent saturates far beyond any double's range rather than wrapping around.
    constexpr long long exponentCeiling = 1'000'000'000;

    DecimalExtent extent;
    size_t i = from;
    bool seenNonZero = false;
    long long integerDigits = 0, leadingFractionZeros = 0;

    for (; i < text.size() && isDigit(text[i]); ++i)
    {
        extent.hasDigits = true;
        seenNonZero = seenNonZero || text[i] != '0';
        integerDigits += seenNonZero && integerDigits < exponentCeiling ? 1 : 0;
    }
    if (i < text.size() && text[i] == '.')
    {
        for (++i; i < text.size() && isDigit(text[i]); ++i)
        {
            extent.hasDigits = true;
            if (!seenNonZero && text[i] == '0' && leadingFractionZeros < exponentCeiling)
                ++leadingFractionZeros;
            seenNonZero = seenNonZero || text[i] != '0';
        }
    }
    extent.end = i;
    if (!extent.hasDigits)
        return extent;

    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        size_t j = i + 1;
        const bool negativeExponent = j < text.size() && text[j] == '-';
        j += j < text.size() && (text[j] == '-' || text[j] == '+') ? 1 : 0;
        if (j < text.size() && isDigit(text[j]))
        {
            for (; j < text.size() && isDigit(text[j]); ++j)
                exponent = std::min(exponentCeiling, exponent * 10 + (text[j] - '0'));
            extent.end = j;
            exponent = negativeExponent ? -exponent : exponent;
        }
    }
    extent.order = seenNonZero ? (integerDigits > 0 ? integerDigits : -leadingFractionZeros) + exponent : 0;
    return extent;
}

std::string_view viewOf(const juce::String& text)
{
    return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
}

// The framework's shortening of a double's text: trailing zeros of the fraction go, keeping one
// digit after the point; the exponent loses its '+' and leading zeros, and goes when it is zero.
std::string shortenFloatText(std::string_view text)
{
    const auto exponentAt = text.find_first_of("eE");
    auto mantissa = text.substr(0, exponentAt);
    if (mantissa.find('.') != std::string_view::npos)
    {
        while (mantissa.size() >= 2 && mantissa.back() == '0' && mantissa[mantissa.size() - 2] != '.')
            mantissa.remove_suffix(1);
    }
    std::string shortened(mantissa);
    if (exponentAt == std::string_view::npos)
        return shortened;

    auto exponent = text.substr(exponentAt + 1);
    const bool negative = !exponent.empty() && exponent.front() == '-';
    if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+'))
        exponent.remove_prefix(1);
    while (!exponent.empty() && exponent.front() == '0')
        exponent.remove_prefix(1);
    if (exponent.empty())
        return shortened;
    return shortened + text[exponentAt] + (negative ? "-" : "") + std::string(exponent);
}

template <typename... Format> std::string toChars(double value, Format... format)
{
    // Room for the longest fixed text written here: 309 integer digits, a sign, a point and 20
    // decimals.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format...);
    if (result.ec != std::errc())
        return {};
    return {buffer.data(), result.ptr};
}

// The decimals juce::var gives a value of this magnitude (from 1e-5 to 1e6, not whole).
int stateDecimalsFor(double magnitude) noexcept
{
    if (magnitude < 1.0)
    {
        if (magnitude >= 1.0e-1)
            return 16;
        if (magnitude >= 1.0e-2)
            return 17;
        if (magnitude >= 1.0e-3)
            return 18;
        return magnitude >= 1.0e-4 ? 19 : 20;
    }
    if (magnitude < 1.0e1)
        return 15;
    if (magnitude < 1.0e2)
        return 14;
    if (magnitude < 1.0e3)
        return 13;
    if (magnitude < 1.0e4)
        return 12;
    return magnitude < 1.0e5 ? 11 : 10;
}

juce::String fromStd(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}
} // namespace

NumberReading readNumberAt(std::string_view text) noexcept
{
    size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;

    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;

    const auto rest = text.substr(i);
    if (startsWithWord(rest, "nan"))
        return {std::numeric_limits<double>::quiet_NaN(), i + 3};
    if (startsWithWord(rest, "inf"))
        return {negative ? -infinity : infinity, i + 3};

    const auto extent = scanDecimal(text, i);
    if (!extent.hasDigits)
        return {};

    // from_chars takes no '+' and leaves the value alone when it is out of the double's range:
    // the sign is applied here, and out of range means infinity above it and zero below it.
    double magnitude = 0.0;
    const auto* first = text.data() + i;
    const auto* last = text.data() + extent.end;
    const auto result = std::from_chars(first, last, magnitude, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        magnitude = extent.order > 0 ? infinity : 0.0;
    else if (result.ec != std::errc() || result.ptr != last)
        return {};

    return {negative ? -magnitude : magnitude, extent.end};
}

double readLeadingNumber(std::string_view text) noexcept
{
    const auto reading = readNumberAt(text);
    return std::isnan(reading.value) ? 0.0 : reading.value;
}

double readLeadingNumber(const juce::String& text)
{
    return readLeadingNumber(viewOf(text));
}

std::optional<double> readFiniteNumber(std::string_view text) noexcept
{
    const auto reading = readNumberAt(text);
    if (!reading.found() || !std::isfinite(reading.value))
        return std::nullopt;
    for (auto i = reading.length; i < text.size(); ++i)
        if (!isBlank(text[i]))
            return std::nullopt;
    return reading.value;
}

std::optional<double> readFiniteNumber(const juce::String& text)
{
    return readFiniteNumber(viewOf(text));
}

juce::String writeStateNumber(double value)
{
    if (!std::isfinite(value))
        return fromStd(toChars(value));

    const auto magnitude = std::abs(value);
    if (magnitude >= 1.0e6 || magnitude <= 1.0e-5)
        return fromStd(shortenFloatText(toChars(value, std::chars_format::scientific, 15)));
    if (std::trunc(value) == value)
        return fromStd(toChars(value, std::chars_format::fixed, 1));
    return fromStd(shortenFloatText(toChars(value, std::chars_format::fixed, stateDecimalsFor(magnitude))));
}

juce::String writeDecimal(double value, int decimals)
{
    if (decimals <= 0)
        return fromStd(toChars(value, std::chars_format::general, 6));
    return fromStd(toChars(value, std::chars_format::fixed, std::min(decimals, 20)));
}
} // namespace corvath
