#pragma once

#include <lv2/core/lv2.h>

namespace corvath::lv2
{
/*
    What the host offers, read from the features it hands to a plug-in or a window, in one place:
    the plug-ins and the window look their features up here and nowhere else.
*/

/** The data of the feature with this URI, or null. */
const void* findFeature(const LV2_Feature* const* features, const char* uri) noexcept;

/** The block size to prepare for: the host's announced maximum when it offers one. */
int maximumBlockSizeFrom(const LV2_Feature* const* features) noexcept;
} // namespace corvath::lv2
