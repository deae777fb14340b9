/*
 * Maps the five parameters between their table rows and CLAP. Ids are the table indices, a host's
 * description comes from each row, and text goes both ways through the product's number writer and
 * reader, with every value clamped by valueInRange.
 */
#include "clap/ClapParameters.h"

#include "NumberText.h"

#include <cmath>
#include <cstring>

namespace corvath::clap
{
std::optional<ParameterIndex> parameterWithId(clap_id id) noexcept
{
    // Ids past the last index, including CLAP_INVALID_ID, find nothing, so the cast back below is
    // always in range.
    if (id >= static_cast<clap_id>(numParameters))
        return std::nullopt;
    return static_cast<ParameterIndex>(id);
}

clap_id idOf(ParameterIndex index) noexcept
{
    return static_cast<clap_id>(index);
}

void describeParameter(ParameterIndex index, clap_param_info_t& info)
{
    const auto& definition = definitionOf(index);
    // Zeroing first leaves every field not set below at zero.
    info = {};
    info.id = idOf(index);
    // Every value between the steps is meaningful to a host's automation lane, so none is marked
    // stepped; all five take automation from the host.
    info.flags = CLAP_PARAM_IS_AUTOMATABLE;
    info.cookie = nullptr;
    definition.name.copyToUTF8(info.name, sizeof(info.name));
    info.module[0] = '\0';
    info.min_value = static_cast<double>(definition.start);
    info.max_value = static_cast<double>(definition.end);
    info.default_value = static_cast<double>(definition.defaultValue);
}

juce::String valueText(ParameterIndex index, double value)
{
    const auto& definition = definitionOf(index);
    return writeDecimal(valueInRange(definition, value), valueTextDecimals(definition)) +
           unitSuffix(definition);
}

std::optional<double> valueFromText(ParameterIndex index, const char* text)
{
    if (text == nullptr)
        return std::nullopt;
    // Only the leading number is read, so a unit or other text after it is ignored.
    const auto reading = readNumberAt(std::string_view(text, std::strlen(text)));
    // A NaN reading is refused here rather than handed to the clamp.
    if (!reading.found() || std::isnan(reading.value))
        return std::nullopt;
    return valueInRange(definitionOf(index), reading.value);
}
} // namespace corvath::clap
