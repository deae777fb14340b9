#pragma once

#include <JuceHeader.h>

#include <optional>
#include <string_view>

/*
    The product's one way of reading and writing numbers as text: in saved states, presets,
    automation files, the renderer's options, the parameters' value texts, the knobs' text boxes
    and the trim read-outs.

    Both directions use the C locale's decimal grammar whatever locale the process runs in: a host
    that sets its users' locale (decimal commas, digit grouping) must neither change what a saved
    state holds nor what a typed value means. The framework's and the C library's conversions
    follow the process's locale, and the framework's reader wraps exponents past the int range, so
    none of them is used for numbers.
*/
namespace corvath
{
/** The decimal number at the start of a text, as found by readNumberAt(). */
struct NumberReading
{
    /** The number; ±infinity past the double range, ±0 below it; NaN for the word "nan". */
    double value = 0.0;
    /** Characters taken, from the start of the text: leading blanks, the number; 0 when none. */
    size_t length = 0;

    bool found() const noexcept { return length > 0; }
};

/**
    Reads the decimal number at the start of text, after blanks (space, tab, line breaks):
    an optional sign ('+' or '-'), digits with at most one point (at least one digit, on either
    side), then an optional exponent ('e' or 'E', an optional sign, at least one digit). The words
    "inf" and "nan" (any letter case, after an optional sign) are read too. Nothing else is a number:
    no hexadecimal, no comma, no digit grouping. The value is correctly rounded; an exponent of
    any length saturates (past the double range is infinity, below it zero) and never wraps.
*/
NumberReading readNumberAt(std::string_view text) noexcept;

/**
    The leading number of a text typed by a person or found in a saved state: "-6 dB" is -6,
    "3,5" is 3, "1e400" is infinity (left for the caller to clamp). Text without a number, and
    "nan", read as 0: no range clamps NaN, and a parameter, knob or host would keep it.
*/
double readLeadingNumber(std::string_view text) noexcept;
double readLeadingNumber(const juce::String& text);

/**
    A text that is exactly one finite number, with blanks around it allowed: the grammar of a
    command-line option or a field of a file. Empty text, trailing characters, and numbers that
    read as infinity or NaN give nothing.
*/
std::optional<double> readFiniteNumber(std::string_view text) noexcept;
std::optional<double> readFiniteNumber(const juce::String& text);

/**
    A value as the saved state holds it, in the framework's own serialisation of a double
    (what juce::var writes in the C locale): scientific with 15 decimals then shortened when
    the magnitude is at least 1e6 or at most 1e-5 (zero is "0.0"), one decimal for a whole
    number ("5.0"), otherwise fixed with 10 to 20 decimals by magnitude, trailing zeros removed.
*/
juce::String writeStateNumber(double value);

/** The longest text writeStateNumber writes for any double, 23 characters: a sign, "0." and 20
    decimals just below 0.0001, or a sign, 16 digits, a point and "e+308" in scientific notation. */
constexpr size_t longestStateNumberText = 23;

/**
    A value with a fixed number of decimals, always with a point: "3.50", "-6.00". With no
    decimals, six significant digits in the shortest of fixed or scientific notation ("300"),
    as the framework writes a number without decimal places.
*/
juce::String writeDecimal(double value, int decimals);
} // namespace corvath
