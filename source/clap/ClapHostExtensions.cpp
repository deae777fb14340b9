/*
 * Looks up the host's optional extensions once and wraps each call into them, so callers never
 * test for a missing table or entry themselves. lookUp() fills the four pointers from the host's
 * get_extension; until it runs they stay null, and every wrapper falls back to doing nothing or to
 * its default result.
 */
#include "clap/ClapHostExtensions.h"

namespace corvath::clap
{
namespace
{
// The result is null when the host has no get_extension entry at all, as well as when it offers no
// table under this id.
template <typename Extension> const Extension* hostExtension(const clap_host_t& host, const char* id)
{
    return host.get_extension != nullptr ? static_cast<const Extension*>(host.get_extension(&host, id))
                                         : nullptr;
}
} // namespace

void ClapHostExtensions::lookUp()
{
    params = hostExtension<clap_host_params_t>(host, CLAP_EXT_PARAMS);
    threadCheck = hostExtension<clap_host_thread_check_t>(host, CLAP_EXT_THREAD_CHECK);
    state = hostExtension<clap_host_state_t>(host, CLAP_EXT_STATE);
    timers = hostExtension<clap_host_timer_support_t>(host, CLAP_EXT_TIMER_SUPPORT);
}

bool ClapHostExtensions::isMainThread() const
{
    // With no way to ask, the call counts as being on the main thread, so the plug-in's
    // main-thread checks pass on such a host.
    return threadCheck == nullptr || threadCheck->is_main_thread == nullptr ||
           threadCheck->is_main_thread(&host);
}

void ClapHostExtensions::markDirty() const
{
    if (state != nullptr && state->mark_dirty != nullptr)
        state->mark_dirty(&host);
}

void ClapHostExtensions::requestFlush() const
{
    if (params != nullptr && params->request_flush != nullptr)
        params->request_flush(&host);
}

void ClapHostExtensions::rescanValues() const
{
    if (params != nullptr && params->rescan != nullptr)
        params->rescan(&host, CLAP_PARAM_RESCAN_VALUES);
}

bool ClapHostExtensions::registerTimer(uint32_t periodMs, clap_id& timer) const
{
    // A host without timer support answers false and leaves timer untouched, which is how the
    // message loop falls back to its own thread.
    return timers != nullptr && timers->register_timer != nullptr &&
           timers->register_timer(&host, periodMs, &timer);
}

void ClapHostExtensions::unregisterTimer(clap_id timer) const
{
    if (timers != nullptr && timers->unregister_timer != nullptr)
        timers->unregister_timer(&host, timer);
}
} // namespace corvath::clap
