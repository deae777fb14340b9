// The plug-in and its window at work at once, as in a host: the audio thread runs the plug-in
// while the window, embedded in the host's, takes port events, idles and is turned by the user.
// Under ThreadSanitizer (scripts/sanitize.sh tsan) any data race between them ends the run.

#include "lv2/Lv2PortLayout.h"

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <gtest/gtest.h>

// The framework is kept out of this file: its names (Time, Font, Display, ...) meet X11's.
#include "../X11WindowTest.h"

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
/** The host's side of the control ports: the window writes here from the main thread, the audio
    thread copies the values onto the ports before each run(), as a host's own queue does. */
struct ControlValues
{
    std::array<std::atomic<float>, corvath::lv2::numControlPorts> written{};
    std::atomic<int> writes{0};

    static void write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format,
                      const void* buffer)
    {
        auto& self = *static_cast<ControlValues*>(controller);
        if (port >= corvath::lv2::numControlPorts || size != sizeof(float) || format != 0)
            return;
        float value = 0.0f;
        std::memcpy(&value, buffer, sizeof(value));
        self.written[port].store(value);
        self.writes.fetch_add(1);
    }
};
} // namespace

using Lv2Threads = corvath::test::X11WindowTest;

TEST_F(Lv2Threads, TheWindowAndTheAudioThreadWorkAtOnce)
{
    auto* library = dlopen(CORVATH_LV2_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto pluginAt =
        reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2_descriptor"));
    const auto uiAt =
        reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2ui_descriptor"));
    ASSERT_NE(pluginAt, nullptr);
    ASSERT_NE(uiAt, nullptr);
    const auto* descriptor = pluginAt(0);
    const auto* uiDescriptor = uiAt(0);
    ASSERT_STREQ(descriptor->URI, corvath::lv2::stereoUri);

    constexpr uint32_t blockSize = 256;
    const LV2_Feature* noFeatures[] = {nullptr};
    auto* plugin = descriptor->instantiate(descriptor, 44100.0, "/", noFeatures);
    ASSERT_NE(plugin, nullptr);
    std::array<float, corvath::lv2::numControlPorts> ports{0.0f, 0.0f, 5.0f, 0.0f, 0.0f};
    ControlValues host;
    for (uint32_t port = 0; port < ports.size(); ++port)
    {
        descriptor->connect_port(plugin, port, &ports[port]);
        host.written[port].store(ports[port]);
    }
    std::vector<std::vector<float>> audio(4, std::vector<float>(blockSize));
    for (uint32_t channel = 0; channel < audio.size(); ++channel)
        descriptor->connect_port(plugin, corvath::lv2::numControlPorts + channel, audio[channel].data());
    descriptor->activate(plugin);

    const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(parent)};
    const LV2_Feature* uiFeatures[] = {&parentFeature, nullptr};
    LV2UI_Widget widget = nullptr;
    auto* ui = uiDescriptor->instantiate(uiDescriptor, corvath::lv2::stereoUri, "/", &ControlValues::write,
                                         &host, &widget, uiFeatures);
    ASSERT_NE(ui, nullptr);
    const auto* idle =
        static_cast<const LV2UI_Idle_Interface*>(uiDescriptor->extension_data(LV2_UI__idleInterface));
    ASSERT_NE(idle, nullptr);

    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::thread audioThread(
        [&]
        {
            while (running.load())
            {
                for (size_t port = 0; port < ports.size(); ++port)
                    ports[port] = host.written[port].load();
                const int block = blocks.load();
                for (size_t channel = 0; channel < 2; ++channel)
                    for (size_t i = 0; i < blockSize; ++i)
                        audio[channel][i] = ((i + static_cast<size_t>(block)) % 64 == 0) ? 0.8f : 0.01f;
                descriptor->run(plugin, blockSize);
                blocks.fetch_add(1);
            }
        });

    for (int tick = 0; tick < 100; ++tick)
    {
        // Host automation of speed, shown in the window as the host shows any port's value.
        const float speed = static_cast<float>(tick % 50);
        host.written[1].store(speed);
        uiDescriptor->port_event(ui, 1, sizeof(float), 0, &speed);
        if (tick % 10 == 9)
            corvath::test::scrollUpOver(display, corvath::test::firstChildOf(display, parent), 545, 231);
        idle->idle(ui);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    running.store(false);
    audioThread.join();
    EXPECT_GT(blocks.load(), 0);
    // The window's turns of punch reached the host.
    EXPECT_GT(host.writes.load(), 0);
    EXPECT_GT(host.written[0].load(), 0.0f);

    uiDescriptor->cleanup(ui);
    descriptor->deactivate(plugin);
    descriptor->cleanup(plugin);
    dlclose(library);
}
