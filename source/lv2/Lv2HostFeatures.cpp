#include "lv2/Lv2HostFeatures.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace corvath::lv2
{
namespace
{
// Hosts that announce no maximum (lilv's lv2apply runs one frame per call, jalv its period)
// get memory for blocks this long; a longer call is processed in pieces of it, so the audio
// thread never allocates.
constexpr int fallbackMaximumBlockSize = 4096;
// No host needs more: a bogus announcement must not make activate() reserve gigabytes.
constexpr int largestMaximumBlockSize = 1 << 16;

std::optional<int> readBlockLengthOption(const LV2_Options_Option& option, LV2_URID intType) noexcept
{
    if (option.type != intType || option.size != sizeof(int32_t) || option.value == nullptr)
        return std::nullopt;
    int32_t value = 0;
    std::memcpy(&value, option.value, sizeof(value));
    if (value < 1)
        return std::nullopt;
    return std::min(static_cast<int>(value), largestMaximumBlockSize);
}
} // namespace

const void* findFeature(const LV2_Feature* const* features, const char* uri) noexcept
{
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if ((*feature)->URI != nullptr && std::strcmp((*feature)->URI, uri) == 0)
            return (*feature)->data;
    return nullptr;
}

int maximumBlockSizeFrom(const LV2_Feature* const* features) noexcept
{
    const auto* map = static_cast<const LV2_URID_Map*>(findFeature(features, LV2_URID__map));
    const auto* options = static_cast<const LV2_Options_Option*>(findFeature(features, LV2_OPTIONS__options));
    if (map == nullptr || options == nullptr)
        return fallbackMaximumBlockSize;

    const auto maxBlockLength = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
    const auto intType = map->map(map->handle, LV2_ATOM__Int);
    for (auto* option = options; option->key != 0 || option->value != nullptr; ++option)
        if (option->context == LV2_OPTIONS_INSTANCE && option->key == maxBlockLength)
            if (const auto size = readBlockLengthOption(*option, intType))
                return *size;
    return fallbackMaximumBlockSize;
}

} // namespace corvath::lv2
