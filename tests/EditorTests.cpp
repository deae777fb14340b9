/*
 * Builds the plugin's editor from a fresh processor and checks it as a host and a user would meet
 * it. The EditorTest fixture owns one processor and the editor it creates, finds each control by
 * its EditorChild index, sets parameters as host automation does, and types into read-outs through
 * their in-place text editor, running the message loop until the posted Return or Escape has been
 * handled. HostRecorder listens to the processor so a test can compare the exact begin, change and
 * end sequence the host would hear. Other tests drive automation from a second thread, open and
 * close editors while it runs, and pin the decibel text format.
 */
#include "BinaryData.h"
#include "EditorTestHelpers.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

// The editor's window as a host opens it, its read-outs, its picture and a snapshot of the
// whole window. Runs on the message thread (the test's main thread) under Xvfb.

namespace
{
/** What the host hears from the processor, in order: "begin 3", "change 3", "end 3". */
struct HostRecorder : juce::AudioProcessorListener
{
    // Only the index is recorded and the value is dropped, so tests compare the order of events
    // and never the numbers sent.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        events.add("change " + juce::String(index));
    }
    // Left empty so that events holds only gestures and parameter changes; a structural change
    // notification adds nothing to the list.
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        events.add("begin " + juce::String(index));
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        events.add("end " + juce::String(index));
    }
    juce::StringArray events;
};

// Each test gets its own processor and editor, so a value set in one test never reaches another.
class EditorTest : public ::testing::Test
{
protected:
    // The index is the position in the editor's child list, in the order EditorChild gives; a
    // reference dynamic_cast throws std::bad_cast if the child there is of another type.
    juce::Component& child(EditorChild index) { return *editor->getChildComponent(index); }
    juce::Slider& knob(EditorChild index) { return dynamic_cast<juce::Slider&>(child(index)); }
    juce::Label& readout(EditorChild index) { return dynamic_cast<juce::Label&>(child(index)); }
    juce::RangedAudioParameter& parameter(const juce::String& id)
    {
        return *processor.parameters.getParameter(id);
    }
    // Reads the raw value in the parameter's own units, such as milliseconds or decibels, so
    // expectations can use the numbers a user sees.
    float value(const juce::String& id) { return processor.parameters.getRawParameterValue(id)->load(); }

    /** Sets a parameter the way host automation does. */
    void automate(const juce::String& id, float newValue)
    {
        // The value goes through the parameter's normalised 0..1 range, the only form
        // setValueNotifyingHost takes, just as a host sends it.
        parameter(id).setValueNotifyingHost(parameter(id).convertTo0to1(newValue));
    }

    /** Types text into a read-out's in-place editor and leaves it with the given key. */
    void type(juce::Label& label, const juce::String& text, int key)
    {
        // showEditor creates the in-place TextEditor; without it getCurrentTextEditor returns
        // nullptr and the assertion below stops this helper.
        label.showEditor();
        auto* textEditor = label.getCurrentTextEditor();
        ASSERT_NE(textEditor, nullptr);
        // The false argument sets the text without sending change notifications, so only the key
        // press below commits or cancels it.
        textEditor->setText(text, false);
        textEditor->keyPressed(juce::KeyPress(key));
        // The key's effect arrives as a posted message, so the loop has to run until editing ends.
        // A fatal assertion here leaves only this helper, and the calling test carries on.
        ASSERT_TRUE(runMessagesUntil([&] { return !label.isBeingEdited(); }));
    }

    TarvikAudioProcessor processor;
    // Declared after the processor because it is created from it in the member initialiser;
    // members are destroyed in reverse order, so the editor always goes before its processor.
    std::unique_ptr<juce::AudioProcessorEditor> editor{processor.createEditorIfNeeded()};
};

TEST_F(EditorTest, OpensAsAFixedWindowOfTheRightClass)
{
    EXPECT_TRUE(processor.hasEditor());
    EXPECT_NE(dynamic_cast<TarvikAudioProcessorEditor*>(editor.get()), nullptr);
    EXPECT_EQ(editor->getWidth(), 800);
    EXPECT_EQ(editor->getHeight(), 400);
    EXPECT_FALSE(editor->isResizable());
    EXPECT_EQ(editor->getNumChildComponents(), 5);
}

TEST_F(EditorTest, KnobsSitWhereThePictureHasTheirDiscs)
{
    struct Case
    {
        EditorChild index;
        juce::Rectangle<int> bounds;
        const char* suffix;
        juce::Rectangle<int> textBox; // in window coordinates
        const char* defaultText;
    };
    // The text box sits above each knob, centred across its width: for punch, 460 + (170 - 80) / 2
    // = 505, while the 80-pixel-wide knobs start their 80-pixel box at their own x.
    const Case cases[] = {
        {punchKnob, {460, 146, 170, 170}, " %", {505, 146, 80, 20}, "0.00 %"},
        {speedKnob, {373, 241, 80, 80}, " %", {373, 241, 80, 20}, "0.00 %"},
        {releaseKnob, {637, 241, 80, 80}, " ms", {637, 241, 80, 20}, "5 ms"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.defaultText + juce::String(" at ") + c.bounds.toString());
        auto& slider = knob(c.index);
        EXPECT_EQ(slider.getBounds(), c.bounds);
        EXPECT_EQ(slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ(slider.getTextBoxPosition(), juce::Slider::TextBoxAbove);
        EXPECT_TRUE(slider.isTextBoxEditable());
        EXPECT_EQ(slider.getTextValueSuffix(), c.suffix);
        auto* textBox = textBoxOf(slider);
        ASSERT_NE(textBox, nullptr);
        // The label's bounds are relative to its slider, so the slider's position is added to
        // compare in window coordinates.
        EXPECT_EQ(textBox->getBounds() + slider.getPosition(), c.textBox);
        EXPECT_EQ(textBox->getText(), c.defaultText);
    }
}

TEST_F(EditorTest, ReadoutsAreWhiteSingleClickFieldsShowingDecibels)
{
    const std::pair<EditorChild, juce::Rectangle<int>> cases[] = {{inputReadout, {716, 166, 65, 20}},
                                                                  {outputReadout, {716, 195, 65, 20}}};
    for (const auto& [index, bounds] : cases)
    {
        auto& label = readout(index);
        EXPECT_EQ(label.getBounds(), bounds);
        EXPECT_TRUE(label.isEditableOnSingleClick());
        EXPECT_FALSE(label.isEditableOnDoubleClick());
        // Leaving the field by losing focus keeps the typed text rather than discarding it.
        EXPECT_FALSE(label.doesLossOfFocusDiscardChanges());
        EXPECT_EQ(label.getJustificationType(),
                  juce::Justification(juce::Justification::horizontallyCentred));
        EXPECT_EQ(label.findColour(juce::Label::textColourId), juce::Colours::white);
        EXPECT_EQ(label.findColour(juce::Label::outlineColourId), juce::Colours::white);
        EXPECT_EQ(label.getText(), "0.00 dB");
    }
}

TEST_F(EditorTest, DoubleClickReturnsReleaseToItsDefault)
{
    automate(releaseID, 200.0f);
    auto& slider = knob(releaseKnob);
    ASSERT_DOUBLE_EQ(slider.getValue(), 200.0);

    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    // A synthetic event with a click count of 2 is handed straight to mouseDoubleClick, so no real
    // mouse or window is needed; release should return from 200 ms to the 5 ms its text shows by
    // default.
    const juce::MouseEvent doubleClick(juce::Desktop::getInstance().getMainMouseSource(), centre, {},
                                       juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                       &slider, &slider, now, centre, now, 2, false);
    slider.mouseDoubleClick(doubleClick);

    EXPECT_FLOAT_EQ(value(releaseID), 5.0f);
    EXPECT_EQ(textBoxOf(slider)->getText(), "5 ms");
}

TEST_F(EditorTest, NotANumberTypedIntoAKnobCountsAsZeroThenClamped)
{
    struct Case
    {
        EditorChild knob;
        const juce::String& id;
        float expected;
    };
    // Text that reads as NaN counts as zero and is then clamped into range: punch and speed keep
    // 0, while release rises to its 5 ms minimum.
    const Case cases[] = {
        {punchKnob, punchID, 0.0f}, {speedKnob, speedID, 0.0f}, {releaseKnob, releaseID, 5.0f}};

    for (const auto& c : cases)
    {
        for (const char* text : {"nan", "NaN", "-nan", "nan %"})
        {
            SCOPED_TRACE(c.id + " <- \"" + text + "\"");
            // Starts each case from 50 so that reaching the expected value is a real change and
            // not a leftover from the previous case.
            automate(c.id, 50.0f);
            auto* textBox = textBoxOf(knob(c.knob));
            ASSERT_NE(textBox, nullptr);
            type(*textBox, text, juce::KeyPress::returnKey);
            EXPECT_EQ(value(c.id), c.expected);
            EXPECT_FALSE(std::isnan(knob(c.knob).getValue()));
        }
    }
}

TEST_F(EditorTest, TypedTrimsReachTheHostAsOneGestureAndShowTheValueTaken)
{
    struct Case
    {
        const char* typed;
        const char* shown;
        float taken;
    };
    // Each case starts from 7.5 dB, so that every one of them is a change.
    const Case cases[] = {
        {"3.5", "3.50 dB", 3.5f},      {"-6 dB", "-6.00 dB", -6.0f},  {"30", "24.00 dB", 24.0f},
        {"-100", "-24.00 dB", -24.0f}, {"1.234", "1.23 dB", 1.23f},   {"3,5", "3.00 dB", 3.0f},
        {"abc", "0.00 dB", 0.0f},      {"nan", "0.00 dB", 0.0f},      {"NaN dB", "0.00 dB", 0.0f},
        {"inf", "24.00 dB", 24.0f},    {"-inf", "-24.00 dB", -24.0f}, {"1e1", "10.00 dB", 10.0f},
        {"  +2.5", "2.50 dB", 2.5f},
    };
    // The parameter's index as text, used to build the three event strings the host should hear.
    const auto inputIndex = juce::String(parameter(inputID).getParameterIndex());
    auto& label = readout(inputReadout);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String("typed \"") + c.typed + "\"");
        automate(inputID, 7.5f);
        ASSERT_EQ(label.getText(), "7.50 dB");

        HostRecorder host;
        // The listener is attached only around the typing, so the automate call above, which also
        // notifies the host, is not recorded.
        processor.addListener(&host);
        type(label, c.typed, juce::KeyPress::returnKey);
        processor.removeListener(&host);

        EXPECT_EQ(label.getText(), c.shown);
        EXPECT_NEAR(value(inputID), c.taken, 1.0e-4f);
        EXPECT_EQ(host.events,
                  juce::StringArray("begin " + inputIndex, "change " + inputIndex, "end " + inputIndex));
    }
}

// Entering the value already held sends no gesture at all, yet the label is still rewritten in the
// fixed two-decimal form.
TEST_F(EditorTest, TypingTheCurrentValueSendsNothingButTidiesTheText)
{
    automate(outputID, -6.0f);
    HostRecorder host;
    processor.addListener(&host);
    type(readout(outputReadout), "-6 dB", juce::KeyPress::returnKey);
    processor.removeListener(&host);

    EXPECT_TRUE(host.events.isEmpty());
    EXPECT_EQ(readout(outputReadout).getText(), "-6.00 dB");
}

TEST_F(EditorTest, EscapeLeavesTextAndParameterAlone)
{
    HostRecorder host;
    processor.addListener(&host);
    // Escape cancels the edit: the label goes back to the untouched "0.00 dB", the value stays 0
    // and the host hears nothing.
    type(readout(outputReadout), "12", juce::KeyPress::escapeKey);
    processor.removeListener(&host);

    EXPECT_EQ(readout(outputReadout).getText(), "0.00 dB");
    EXPECT_EQ(value(outputID), 0.0f);
    EXPECT_TRUE(host.events.isEmpty());
}

TEST_F(EditorTest, ParameterAndSavedStateHoldTheNumberNotTheTypedText)
{
    type(readout(outputReadout), "-6 dB", juce::KeyPress::returnKey);
    EXPECT_NEAR(value(outputID), -6.0f, 1.0e-4f);

    const auto xml = processor.parameters.copyState().createXml();
    ASSERT_NE(xml, nullptr);
    const auto* saved = xml->getChildByAttribute("id", outputID);
    ASSERT_NE(saved, nullptr);
    const auto savedText = saved->getStringAttribute("value");
    // The saved attribute must hold only number characters, so a unit such as " dB" from the typed
    // text never enters the state.
    EXPECT_TRUE(savedText.containsOnly("-+.0123456789eE")) << savedText;
    EXPECT_NEAR(savedText.getDoubleValue(), -6.0, 1.0e-4);

    juce::MemoryBlock state;
    processor.getStateInformation(state);
    // Restoring into a second processor shows the number survives the full getStateInformation and
    // setStateInformation round trip.
    TarvikAudioProcessor restored;
    restored.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_NEAR(restored.parameters.getRawParameterValue(outputID)->load(), -6.0f, 1.0e-4f);
}

TEST_F(EditorTest, HostChangesMoveKnobsAndReadouts)
{
    // From another thread, as a host's automation does; the editor catches up on the
    // message thread.
    std::thread automation(
        [this]
        {
            automate(punchID, 70.0f);
            automate(speedID, 40.0f);
            automate(releaseID, 120.0f);
            automate(inputID, -3.25f);
            automate(outputID, 6.0f);
        });
    // Joined before waiting, so every change has been made; the editor then catches up through
    // posted messages, and the wait watches the output read-out, which is set last, before the
    // other controls are checked.
    automation.join();

    ASSERT_TRUE(runMessagesUntil([this] { return readout(outputReadout).getText() == "6.00 dB"; }));
    EXPECT_NEAR(knob(punchKnob).getValue(), 70.0, 1.0e-4);
    EXPECT_NEAR(knob(speedKnob).getValue(), 40.0, 1.0e-4);
    EXPECT_NEAR(knob(releaseKnob).getValue(), 120.0, 1.0e-4);
    EXPECT_EQ(readout(inputReadout).getText(), "-3.25 dB");

    // On the message thread itself, as the host's own controls do.
    automate(inputID, 12.0f);
    // Made on the message thread, the change shows at once, with no message loop run first.
    EXPECT_EQ(readout(inputReadout).getText(), "12.00 dB");
}

// A host can send NaN as a normalised value; both of the VST3 wrapper's paths end in
// setValueNotifyingHost. The parameter repairs its value before anyone hears of it, but the
// notification still carries the NaN: every control must show the repaired value.
TEST_F(EditorTest, NaNFromTheHostNeverShowsAsNan)
{
    struct Case
    {
        const juce::String& id;
        EditorChild control;
        const char* shown;
    };
    const Case cases[] = {{punchID, punchKnob, "0.00 %"},
                          {speedID, speedKnob, "0.00 %"},
                          {releaseID, releaseKnob, "5 ms"},
                          {inputID, inputReadout, "0.00 dB"},
                          {outputID, outputReadout, "0.00 dB"}};
    // Read-outs come after the knobs in EditorChild, so comparing with inputReadout picks the
    // label itself; for a knob the shown text is its text box.
    auto shownText = [this](EditorChild control)
    { return control >= inputReadout ? readout(control).getText() : textBoxOf(knob(control))->getText(); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        for (const bool fromAnotherThread : {false, true})
        {
            automate(c.id, 12.0f);
            auto sendNaN = [&]
            { parameter(c.id).setValueNotifyingHost(std::numeric_limits<float>::quiet_NaN()); };
            if (fromAnotherThread)
                std::thread(sendNaN).join();
            else
                sendNaN();

            // From another thread the repaired value arrives only through the message loop, so the
            // test waits for the text instead of reading it straight away.
            ASSERT_TRUE(runMessagesUntil([&] { return shownText(c.control) == c.shown; }))
                << (fromAnotherThread ? "from another thread: " : "on the message thread: ")
                << shownText(c.control);
            // Only knobs hold a numeric value that could itself become NaN; read-outs are checked
            // by their text alone.
            if (c.control < inputReadout)
            {
                EXPECT_FALSE(std::isnan(knob(c.control).getValue()));
            }
        }
    }
}

TEST_F(EditorTest, ReadoutLeavesTypingAloneAndCatchesUpWhenTheEditEnds)
{
    auto& label = readout(inputReadout);
    label.showEditor();
    auto* textEditor = label.getCurrentTextEditor();
    ASSERT_NE(textEditor, nullptr);
    textEditor->setText("1", false);

    // Automation during an edit must not overwrite what the user is typing; the new value shows
    // only once the edit ends, here by Escape.
    automate(inputID, 5.0f);
    EXPECT_TRUE(label.isBeingEdited());
    EXPECT_EQ(textEditor->getText(), "1");

    textEditor->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    ASSERT_TRUE(runMessagesUntil([&] { return !label.isBeingEdited(); }));
    EXPECT_EQ(label.getText(), "5.00 dB");
    EXPECT_EQ(value(inputID), 5.0f);
}

TEST(EditorLifetime, OpeningAndClosingWhileTheHostAutomatesIsClean)
{
    TarvikAudioProcessor processor;
    auto& punch = *processor.parameters.getParameter(punchID);
    auto& output = *processor.parameters.getParameter(outputID);
    std::atomic<bool> running{true};

    std::thread automation(
        [&]
        {
            // Runs until the main thread clears the atomic flag; for example step 150 gives 150 %
            // 101 = 49 and a position of 0.49, and output gets 0.51.
            for (int step = 0; running; ++step)
            {
                const auto position = static_cast<float>(step % 101) / 100.0f;
                // Punch is moved inside a gesture and output without one, so both kinds of host
                // change happen while editors come and go.
                punch.beginChangeGesture();
                punch.setValueNotifyingHost(position);
                punch.endChangeGesture();
                output.setValueNotifyingHost(1.0f - position);
                std::this_thread::yield();
            }
        });

    for (int opening = 0; opening < 40; ++opening)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor{processor.createEditorIfNeeded()};
        ASSERT_NE(editor, nullptr);
        // Not put on the desktop: without a window manager (Xvfb) the framework's X11
        // peer asks for an atom that does not exist, and outside a standalone app no
        // X error handler catches that. The attachments' lifetime is what is tested.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(opening % 3);
    }
    running = false;
    // Joined before the final check, so the parameters no longer move while a new window reads
    // them.
    automation.join();

    // The last positions reach a window opened afterwards.
    std::unique_ptr<juce::AudioProcessorEditor> editor{processor.createEditorIfNeeded()};
    const auto& punchKnobShown = dynamic_cast<juce::Slider&>(*editor->getChildComponent(punchKnob));
    const auto& outputShown = dynamic_cast<juce::Label&>(*editor->getChildComponent(outputReadout));
    EXPECT_NEAR(punchKnobShown.getValue(), processor.parameters.getRawParameterValue(punchID)->load(),
                1.0e-4);
    // The expected text comes from formatDecibels itself, since the final output value depends on
    // where the automation loop stopped.
    EXPECT_EQ(outputShown.getText(), TrimReadoutAttachment::formatDecibels(
                                         processor.parameters.getRawParameterValue(outputID)->load()));
}

TEST(TrimReadoutText, IsFixedWithTwoDecimalsAndNeverNegativeZero)
{
    // Values that round to zero, such as -5.4e-7 and -0.004, print without a minus sign; 3.499999f
    // rounds up to "3.50" and 12.345678 to "12.35".
    const std::pair<double, const char*> cases[] = {
        {0.0, "0.00 dB"},   {-6.0, "-6.00 dB"},      {24.0, "24.00 dB"},  {-24.0, "-24.00 dB"},
        {1.23f, "1.23 dB"}, {-5.4e-7, "0.00 dB"},    {-0.004, "0.00 dB"}, {3.499999f, "3.50 dB"},
        {-0.0, "0.00 dB"},  {12.345678, "12.35 dB"},
    };
    for (const auto& [decibels, text] : cases)
        EXPECT_EQ(TrimReadoutAttachment::formatDecibels(decibels), text) << decibels;
}
} // namespace
