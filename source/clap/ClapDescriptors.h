#pragma once

#include <clap/plugin.h>

#include <cstdint>

namespace corvath::clap
{
/** The plug-in's two CLAP faces: the same processor on a mono or a stereo main bus. */
enum class ChannelLayout
{
    mono,
    stereo
};

/** How many descriptors the factory lists. */
constexpr uint32_t numDescriptors = 2;

/** The descriptor at index (mono first), or nullptr past the end. */
const clap_plugin_descriptor_t* descriptorAt(uint32_t index);

/** The descriptor with this id, or nullptr when the factory has none such. */
const clap_plugin_descriptor_t* findDescriptor(const char* id);

/** The channel layout a descriptor stands for. */
ChannelLayout layoutOf(const clap_plugin_descriptor_t& descriptor);

/** 1 or 2. */
uint32_t channelCountOf(ChannelLayout layout);
} // namespace corvath::clap
