// The plug-in's window embedded in a host's window: X11 on Linux, with and without the host's
// timer; Win32 on Windows.
#include "ClapTestHost.h"

#include <gtest/gtest.h>

// The framework is kept out of this file: its names (Time, Font, Display, ...) meet X11's.
#if defined(__linux__)
#include "../X11WindowTest.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace corvath::clap::test;
using namespace corvath::test;

// The product's identity, as the build defines it for every target of the plug-in's shared code.
#define productIdTextOf(id) #id
// Two macro levels are needed so that JucePlugin_CFBundleIdentifier is expanded first and the
// inner # turns its expansion, not the macro's own name, into a string literal.
#define productIdText(id) productIdTextOf(id)

using ClapGui = X11WindowTest;
using ClapThreads = X11WindowTest;

TEST_F(ClapGui, EmbedsItsFixedSizeWindowInTheHostsX11Window)
{
    const LoadedClap library(CORVATH_CLAP_FILE);
    const std::string id = std::string(productIdText(JucePlugin_CFBundleIdentifier)) + ".stereo";
    // Runs twice. With hostHasTimers the plug-in registers one timer with the host and does its
    // window work when fireTimers calls it. Without timers the framework's own message thread does
    // that work and host.timers stays empty, as checked after show.
    for (const bool hostHasTimers : {true, false})
    {
        SCOPED_TRACE(hostHasTimers ? "pumped by the host's timer" : "on the framework's own message thread");
        TestHost host(hostHasTimers);
        auto instance = std::make_unique<ClapInstance>(library, host, id.c_str());
        const auto* plugin = &instance->plugin();
        const auto& gui = instance->extension<clap_plugin_gui_t>(CLAP_EXT_GUI);

        // Only an embedded X11 window is accepted. A floating X11 window and Wayland are both
        // refused.
        EXPECT_TRUE(gui.is_api_supported(plugin, CLAP_WINDOW_API_X11, false));
        EXPECT_FALSE(gui.is_api_supported(plugin, CLAP_WINDOW_API_X11, true));
        EXPECT_FALSE(gui.is_api_supported(plugin, CLAP_WINDOW_API_WAYLAND, false));
        const char* api = nullptr;
        bool floating = true;
        ASSERT_TRUE(gui.get_preferred_api(plugin, &api, &floating));
        EXPECT_STREQ(api, CLAP_WINDOW_API_X11);
        EXPECT_FALSE(floating);

        ASSERT_TRUE(gui.create(plugin, CLAP_WINDOW_API_X11, false));
        uint32_t width = 0, height = 0;
        ASSERT_TRUE(gui.get_size(plugin, &width, &height));
        EXPECT_EQ(width, 800u);
        EXPECT_EQ(height, 400u);
        EXPECT_FALSE(gui.can_resize(plugin));
        // The window has a fixed size. adjust_size turns any request, here 1200x300, into 800x400,
        // and set_size accepts only that exact size.
        width = 1200;
        height = 300;
        ASSERT_TRUE(gui.adjust_size(plugin, &width, &height));
        EXPECT_EQ(width, 800u);
        EXPECT_EQ(height, 400u);
        EXPECT_FALSE(gui.set_size(plugin, 1200, 300));
        EXPECT_TRUE(gui.set_size(plugin, 800, 400));

        clap_window_t window{};
        window.api = CLAP_WINDOW_API_X11;
        // parent is the fixture's own 800x400 host window, which the plug-in's window must appear
        // inside as its only child.
        window.x11 = parent;
        ASSERT_TRUE(gui.set_parent(plugin, &window));
        ASSERT_TRUE(gui.show(plugin));
        EXPECT_EQ(host.timers.size(), hostHasTimers ? 1u : 0u);
        // Twenty ticks of 5 ms give the plug-in about 100 ms of timer callbacks, or message-thread
        // time, to map its window. XSync then makes the server's view current before the children
        // are counted.
        for (int tick = 0; tick < 20; ++tick)
        {
            host.fireTimers(*plugin);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        XSync(display, False);
        ASSERT_EQ(childWindowsOf(display, parent), 1u);

        // A turn of the mouse wheel over Punch is one gesture: the host is asked for a flush (it
        // is not processing) and gets the gesture's start, the new value and its end.
        scrollUpOver(display, firstChildOf(display, parent), 545, 231);
        // Waits at most 200 ticks, about a second, and leaves as soon as the plug-in has asked the
        // host for a flush.
        for (int tick = 0; tick < 200 && host.flushRequests == 0; ++tick)
        {
            host.fireTimers(*plugin);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GT(host.flushRequests.load(), 0);
        OutputEvents sent;
        // A flush with no input events hands over what the editor queued. The exact count of three
        // rules out duplicated or extra events.
        instance->flush({}, &sent);
        ASSERT_EQ(sent.sent.size(), 3u);
        EXPECT_EQ(sent.sent[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
        EXPECT_EQ(sent.sent[1].type, CLAP_EVENT_PARAM_VALUE);
        EXPECT_EQ(sent.sent[2].type, CLAP_EVENT_PARAM_GESTURE_END);
        for (const auto& event : sent.sent)
            EXPECT_EQ(event.parameter, 0u);
        EXPECT_GT(sent.sent[1].value, 0.0);
        // The value event carries the parameter's value as the plug-in now reports it, so the
        // output and the plug-in's own state agree.
        EXPECT_EQ(sent.sent[1].value, instance->value(0));

        EXPECT_TRUE(gui.hide(plugin));
        gui.destroy(plugin);
        XSync(display, False);
        // Once the window is hidden and destroyed, the host window has no child left.
        EXPECT_EQ(childWindowsOf(display, parent), 0u);
        // A window opened again is a window like the first.
        ASSERT_TRUE(gui.create(plugin, CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE(gui.set_parent(plugin, &window));
        ASSERT_TRUE(gui.show(plugin));
        host.fireTimers(*plugin);
        XSync(display, False);
        EXPECT_EQ(childWindowsOf(display, parent), 1u);
        gui.destroy(plugin);
        // Destroying the instance must unregister any timer it gave the host, so the host's list
        // is empty in both passes.
        instance.reset();
        EXPECT_TRUE(host.timers.empty());
    }
}

// The window and the audio thread at work at once, as in a host: the user turns a knob while
// automation and audio run. Under ThreadSanitizer (scripts/sanitize.sh tsan) any data race between
// the editor's side and the audio thread's ends the run.
TEST_F(ClapThreads, TheWindowAndTheAudioThreadWorkAtOnce)
{
    {
        const LoadedClap library(CORVATH_CLAP_FILE);
        const std::string id = std::string(productIdText(JucePlugin_CFBundleIdentifier)) + ".stereo";
        TestHost host;
        ClapInstance instance(library, host, id.c_str());
        const auto* plugin = &instance.plugin();
        const auto& gui = instance.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
        constexpr uint32_t blockSize = 256;
        ASSERT_TRUE(instance.activate(44100.0, blockSize));
        ASSERT_TRUE(gui.create(plugin, CLAP_WINDOW_API_X11, false));
        clap_window_t window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent;
        ASSERT_TRUE(gui.set_parent(plugin, &window));
        ASSERT_TRUE(gui.show(plugin));

        // The flag and the block counter are shared between this thread and the audio thread, so
        // both are atomic.
        std::atomic<bool> running{true};
        std::atomic<int> blocks{0};
        std::thread audioThread(
            [&]
            {
                std::vector<std::vector<float>> audio(2, std::vector<float>(blockSize));
                // The two lists alternate by block parity. Even blocks set parameter 1 to 30 at
                // frame 0. Odd blocks set parameter 2 to 150 at frame 128, half of the 256-frame
                // block.
                InputEvents automation[2];
                automation[0].setValue(0, 1, 30.0);
                automation[1].setValue(blockSize / 2, 2, 150.0);
                while (running.load())
                {
                    // Each block has a 0.8 spike every 64 frames over a 0.01 floor. The spikes
                    // shift by the block number, so successive blocks differ.
                    const int block = blocks.load();
                    for (auto& channel : audio)
                        for (size_t i = 0; i < channel.size(); ++i)
                            channel[i] = ((i + static_cast<size_t>(block)) % 64 == 0) ? 0.8f : 0.01f;
                    OutputEvents sent;
                    instance.process(audio, 0, blockSize, automation[block % 2], &sent);
                    blocks.fetch_add(1);
                }
            });

        // The plug-in's embedded window, which is the target of the wheel events.
        const auto child = firstChildOf(display, parent);
        // 100 ticks of about 5 ms make half a second, with a wheel notch on every tenth tick, ten
        // in all. value(0) is read on this thread while the audio thread writes.
        for (int tick = 0; tick < 100; ++tick)
        {
            if (tick % 10 == 0)
                scrollUpOver(display, child, 545, 231);
            host.fireTimers(*plugin);
            instance.value(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The audio thread is stopped and joined before its block count or the parameter is read,
        // and before the window is destroyed.
        running.store(false);
        audioThread.join();
        EXPECT_GT(blocks.load(), 0);
        // The editor's turns reached the parameter through the audio thread.
        EXPECT_GT(instance.value(0), 0.0);
        gui.destroy(plugin);
    }
}
#endif

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <thread>

using namespace corvath::clap::test;

namespace
{
// Both macro levels are needed so that the identifier macro is expanded before it is turned into a
// string.
#define productIdTextOf(id) #id
#define productIdText(id) productIdTextOf(id)

// The host's own loop: Windows delivers the plug-in window's messages through it.
void pumpMessages(int milliseconds)
{
    // When milliseconds is zero or negative the deadline has already passed, and nothing is
    // dispatched.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end)
    {
        MSG message;
        // Drains every queued message on each pass, then sleeps 5 ms, until the deadline.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
} // namespace

TEST(ClapGui, EmbedsItsFixedSizeWindowInTheHostsWin32Window)
{
    // A visible 900x500 static window stands in as the host's parent, larger than the plug-in's
    // fixed 800x400.
    HWND parent = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 500,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(parent, nullptr);

    const LoadedClap library(CORVATH_CLAP_FILE);
    const std::string id = std::string(productIdText(JucePlugin_CFBundleIdentifier)) + ".stereo";
    // No host timers, so the plug-in's window depends on the messages this thread pumps.
    TestHost host(false);
    auto instance = std::make_unique<ClapInstance>(library, host, id.c_str());
    const auto* plugin = &instance->plugin();
    const auto& gui = instance->extension<clap_plugin_gui_t>(CLAP_EXT_GUI);

    EXPECT_TRUE(gui.is_api_supported(plugin, CLAP_WINDOW_API_WIN32, false));
    EXPECT_FALSE(gui.is_api_supported(plugin, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE(gui.create(plugin, CLAP_WINDOW_API_WIN32, false));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(gui.get_size(plugin, &width, &height));
    EXPECT_EQ(width, 800u);
    EXPECT_EQ(height, 400u);
    EXPECT_FALSE(gui.can_resize(plugin));

    clap_window_t window{};
    window.api = CLAP_WINDOW_API_WIN32;
    window.win32 = parent;
    ASSERT_TRUE(gui.set_parent(plugin, &window));
    ASSERT_TRUE(gui.show(plugin));
    // 200 ms of pumping lets the plug-in create its window and embed it before the child is looked
    // for.
    pumpMessages(200);
    EXPECT_NE(GetWindow(parent, GW_CHILD), nullptr);

    gui.destroy(plugin);
    // The child window is gone only after the destruction messages have been dispatched.
    pumpMessages(50);
    EXPECT_EQ(GetWindow(parent, GW_CHILD), nullptr);
    // The plug-in is released before its parent window is destroyed.
    instance.reset();
    DestroyWindow(parent);
}
#endif
