#pragma once

#include <clap/plugin.h>

namespace corvath::clap
{
/**
    The plug-in's own calls, for the factory to hand each new instance. Every entry, and every
    extension table its get_extension offers, finds the ClapPlugin behind plugin_data and forwards.
*/
clap_plugin_t pluginCallbacks();
} // namespace corvath::clap
