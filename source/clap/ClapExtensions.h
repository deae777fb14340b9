#pragma once

#include <clap/plugin.h>

namespace corvath::clap
{
/** The plug-in's own calls, each forwarding to the ClapPlugin behind plugin_data. */
clap_plugin_t pluginCallbacks();

/** The extension a host asks for by id, or nullptr for one the plug-in does not offer. */
const void* findExtension(const char* id);
} // namespace corvath::clap
