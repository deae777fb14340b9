#pragma once

namespace corvath::test
{
/** Whether this test program runs under AddressSanitizer. Its shadow memory needs far more address
    space than a `ulimit -v` leaves, its leak check cannot run under ptrace, its builds of our
    libraries cannot load into programs built without it (lv2apply, a host's scanner), and it
    makes the largest searches too slow for a test's time limit; the other trees run those. */
constexpr bool builtWithAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif
} // namespace corvath::test
