// The plug-in's window as the LV2 UI, in this process: the host's port events move its controls,
// and what the user does goes back through the host's write function with ui:touch around it.
// The window is not put on screen: that takes a host's window to embed it in.

#include "../EditorTestHelpers.h"
#include "lv2/Lv2Editor.h"

#include <gtest/gtest.h>

namespace
{
struct Written
{
    uint32_t port;
    float value;
};

// What a host records of the UI: each write to a port and each touch, in order.
struct RecordingHost
{
    std::vector<std::string> events;
    std::vector<Written> writes;
    LV2UI_Touch touch{this, &RecordingHost::touched};

    static void write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format,
                      const void* buffer)
    {
        auto& self = *static_cast<RecordingHost*>(controller);
        ASSERT_EQ(size, sizeof(float));
        ASSERT_EQ(format, 0u);
        float value = 0.0f;
        std::memcpy(&value, buffer, sizeof(value));
        self.writes.push_back({port, value});
        self.events.push_back("write " + std::to_string(port));
    }

    static void touched(LV2UI_Feature_Handle handle, uint32_t port, bool grabbed)
    {
        static_cast<RecordingHost*>(handle)->events.push_back((grabbed ? "grab " : "release ") +
                                                              std::to_string(port));
    }

    corvath::lv2::Lv2Editor::Host asHost() { return {&RecordingHost::write, this, &touch}; }
};

juce::Slider& knobOf(corvath::lv2::Lv2Editor& ui, EditorChild child)
{
    return dynamic_cast<juce::Slider&>(*ui.getEditor().getChildComponent(child));
}

juce::MouseEvent mouseAt(juce::Slider& slider, juce::Point<float> position, juce::Point<float> downAt)
{
    const auto now = juce::Time::getCurrentTime();
    return {juce::Desktop::getInstance().getMainMouseSource(),
            position,
            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
            juce::MouseInputSource::defaultPressure,
            0.0f,
            0.0f,
            0.0f,
            0.0f,
            &slider,
            &slider,
            now,
            downAt,
            now,
            1,
            false};
}
} // namespace

TEST(Lv2Editor, PortEventsMoveTheKnobsWithoutWritingBack)
{
    RecordingHost host;
    corvath::lv2::Lv2Editor ui(host.asHost());
    const float punch = 60.0f, release = 1000.0f, speed = std::numeric_limits<float>::quiet_NaN();
    ui.portEvent(0, sizeof(float), 0, &punch);
    ui.portEvent(2, sizeof(float), 0, &release);
    ui.portEvent(1, sizeof(float), 0, &speed);
    // Not a control port, or not a float: ignored.
    ui.portEvent(7, sizeof(float), 0, &punch);
    ui.portEvent(0, sizeof(float), 1, &release);

    EXPECT_DOUBLE_EQ(knobOf(ui, punchKnob).getValue(), 60.0);
    EXPECT_DOUBLE_EQ(knobOf(ui, releaseKnob).getValue(), 300.0);
    EXPECT_DOUBLE_EQ(knobOf(ui, speedKnob).getValue(), 0.0);
    EXPECT_TRUE(host.events.empty()) << host.events.front();
}

TEST(Lv2Editor, AKnobDragWritesThePortBetweenTouchBeginAndEnd)
{
    RecordingHost host;
    corvath::lv2::Lv2Editor ui(host.asHost());
    auto& knob = knobOf(ui, punchKnob);
    const auto centre = knob.getLocalBounds().getCentre().toFloat();

    knob.mouseDown(mouseAt(knob, centre, centre));
    for (float offset = 10.0f; offset <= 60.0f; offset += 10.0f)
        knob.mouseDrag(mouseAt(knob, centre.translated(0.0f, -offset), centre));
    knob.mouseUp(mouseAt(knob, centre.translated(0.0f, -60.0f), centre));

    ASSERT_GE(host.events.size(), 3u);
    EXPECT_EQ(host.events.front(), "grab 0");
    EXPECT_EQ(host.events.back(), "release 0");
    for (size_t index = 1; index + 1 < host.events.size(); ++index)
        EXPECT_EQ(host.events[index], "write 0");
    ASSERT_FALSE(host.writes.empty());
    // The host is told the value the knob shows, in the port's units.
    EXPECT_GT(host.writes.back().value, 0.0f);
    EXPECT_FLOAT_EQ(host.writes.back().value, static_cast<float>(knob.getValue()));
}
