#pragma once

#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/host.h>

#include <cstdint>

namespace corvath::clap
{
/**
    The host's side of the plug-in: the extensions it offers, asked for once, and the calls the
    plug-in makes into them. A host may offer any of them or none, so each call does what it can
    with what is there and nothing otherwise.
*/
class ClapHostExtensions
{
public:
    explicit ClapHostExtensions(const clap_host_t& hostToUse) noexcept : host(hostToUse) {}

    /**
        Asks the host for its extensions. CLAP lets a plug-in call its host from init() on, not
        while the factory makes it; until then the plug-in sees a host that offers nothing.
    */
    void lookUp();

    /** True on the host's main thread, or where the host cannot tell. */
    bool isMainThread() const;

    /** Tells the host its project has changed, so it offers to save. */
    void markDirty() const;
    /** Asks the host for a flush, in which the plug-in's waiting parameter changes go out. */
    void requestFlush() const;
    /** Tells the host every parameter's value may have changed, as after a state load. */
    void rescanValues() const;

    /** A timer the host fires on its main thread every periodMs; false where it offers none. */
    bool registerTimer(uint32_t periodMs, clap_id& timer) const;
    void unregisterTimer(clap_id timer) const;

private:
    const clap_host_t& host;
    const clap_host_params_t* params = nullptr;
    const clap_host_thread_check_t* threadCheck = nullptr;
    const clap_host_state_t* state = nullptr;
    const clap_host_timer_support_t* timers = nullptr;
};
} // namespace corvath::clap
