#include "clap/ClapDescriptors.h"

#include <JuceHeader.h>

#include <clap/plugin-features.h>

#include <cstring>

namespace corvath::clap
{
namespace
{
// The product's bundle identity is already reverse-domain; each layout adds its own last part, so
// a host keeps the two apart in its projects.
#define CORVATH_CLAP_ID_BASE JUCE_STRINGIFY(JucePlugin_CFBundleIdentifier)

// A transient shaper is an audio effect first; hosts that sort by the standard features put it
// with the dynamics.
const char* monoFeatures[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_TRANSIENT_SHAPER,
                              CLAP_PLUGIN_FEATURE_MONO, nullptr};
const char* stereoFeatures[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_TRANSIENT_SHAPER,
                                CLAP_PLUGIN_FEATURE_STEREO, nullptr};

const clap_plugin_descriptor_t descriptors[numDescriptors] = {
    {CLAP_VERSION_INIT, CORVATH_CLAP_ID_BASE ".mono", CORVATH_MONO_PRODUCT_NAME, JucePlugin_Manufacturer,
     JucePlugin_ManufacturerWebsite, "", "", JucePlugin_VersionString, JucePlugin_Desc, monoFeatures},
    {CLAP_VERSION_INIT, CORVATH_CLAP_ID_BASE ".stereo", JucePlugin_Name, JucePlugin_Manufacturer,
     JucePlugin_ManufacturerWebsite, "", "", JucePlugin_VersionString, JucePlugin_Desc, stereoFeatures},
};
} // namespace

const clap_plugin_descriptor_t* descriptorAt(uint32_t index)
{
    return index < numDescriptors ? &descriptors[index] : nullptr;
}

const clap_plugin_descriptor_t* findDescriptor(const char* id)
{
    if (id == nullptr)
        return nullptr;
    for (const auto& descriptor : descriptors)
        if (std::strcmp(descriptor.id, id) == 0)
            return &descriptor;
    return nullptr;
}

ChannelLayout layoutOf(const clap_plugin_descriptor_t& descriptor)
{
    return &descriptor == &descriptors[0] ? ChannelLayout::mono : ChannelLayout::stereo;
}

uint32_t channelCountOf(ChannelLayout layout)
{
    return layout == ChannelLayout::mono ? 1u : 2u;
}
} // namespace corvath::clap
