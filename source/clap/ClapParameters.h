#pragma once

#include "Parameters.h"

#include <clap/ext/params.h>

#include <optional>

namespace corvath::clap
{
/**
    The five parameters as a CLAP host sees them. A parameter's CLAP id is its place in host order
    (0 punch … 4 output), and its values are in its own units ("%", "ms", "dB"), not 0..1: the
    ranges, defaults and texts all come from the parameter table.
*/

/** The parameter with this CLAP id, or nothing for an id the plug-in does not have. */
std::optional<ParameterIndex> parameterWithId(clap_id id) noexcept;

/** The CLAP id of a parameter. */
clap_id idOf(ParameterIndex index) noexcept;

/** Fills a host's description of one parameter from its row of the table. */
void describeParameter(ParameterIndex index, clap_param_info_t& info);

/** A value as a host shows it: the product's writer with the table's decimals and unit ("-6.00 dB"). */
juce::String valueText(ParameterIndex index, double value);

/**
    A typed value read by the product's number reader: the leading number, clamped to the range
    ("-6 dB" is -6, "500" Release is 300). Text without a number, or "nan", gives nothing: the host
    keeps the value it had rather than taking a guess.
*/
std::optional<double> valueFromText(ParameterIndex index, const char* text);
} // namespace corvath::clap
