#pragma once

// The set-up every test of the plug-in's window in a host's X11 window shares. Kept free of the
// framework, like the window it makes.

#include "SanitizerBuild.h"
#include "X11HostWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace corvath::test
{
/** A test with a host's X11 window for the plug-in's to embed in. Skipped without an X display,
    and under AddressSanitizer, where X11's own allocations and the sanitizer's allocator meet (the
    release tree, ThreadSanitizer and the Windows build run the window). */
class X11WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (builtWithAddressSanitizer)
            GTEST_SKIP() << "X11's own allocations and the sanitizer's allocator meet here; the release "
                            "tree and the Windows build run the window";
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display (the test suite runs under Xvfb)";
        hostWindow.emplace();
        ASSERT_NE(hostWindow->display, nullptr);
        display = hostWindow->display;
        parent = hostWindow->window;
    }

    std::optional<X11HostWindow> hostWindow;
    Display* display = nullptr;
    Window parent = 0;
};
} // namespace corvath::test
