/*
 * Drives the plugin editor off screen the way keyboard and screen-reader users would, through a
 * fixture that owns a processor and the editor it creates. Controls are picked by their
 * EditorChild index and cast to ParameterKnob or TrimReadout. Each test sets a parameter through
 * automate, attaches a GestureRecorder, acts on a control with key presses, accessibility calls,
 * focus or mouse events, then reads the raw parameter value and the recorded host events. Most
 * tests expect each change to reach the host as exactly begin, change, end, and keys that change
 * nothing to send nothing.
 */
#include "EditorTestHelpers.h"
#include "editor/ParameterControls.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

// The window as keyboard and screen-reader users meet it: what assistive technologies read
// from each control, the order Tab visits them in, what keys do to them, and that every
// such change reaches the host as one gesture. In process and off screen: the framework has
// no accessibility bridge on Linux, and focus is given as the framework would give it.

namespace
{
/** The host's view of one parameter: "begin", "change", "end" in order. */
struct GestureRecorder : juce::AudioProcessorParameter::Listener
{
    // Registers in the constructor and unregisters in the destructor, so events are recorded only
    // while the recorder is in scope; it holds a reference and must not outlive the parameter.
    explicit GestureRecorder(juce::AudioProcessorParameter& watched) : parameter(watched)
    {
        parameter.addListener(this);
    }
    ~GestureRecorder() override { parameter.removeListener(this); }

    // The parameter index and value are ignored; the tests compare only the order of events.
    void parameterValueChanged(int, float) override { events.add("change"); }
    void parameterGestureChanged(int, bool starting) override { events.add(starting ? "begin" : "end"); }

    juce::AudioProcessorParameter& parameter;
    juce::StringArray events;
};

// What one complete edit must look like to the host.
const juce::StringArray oneGesture{"begin", "change", "end"};

juce::KeyPress key(int code, juce::ModifierKeys modifiers = {})
{
    // Text character 0: the key is identified by its code and modifiers only.
    return {code, modifiers, 0};
}

const auto shift = juce::ModifierKeys(juce::ModifierKeys::shiftModifier);

class EditorKeyboardTest : public ::testing::Test
{
protected:
    juce::Component& control(EditorChild index) { return *editor->getChildComponent(index); }
    // A dynamic_cast to a reference throws std::bad_cast when the child is of another type, so a
    // change in child order fails loudly instead of driving the wrong control.
    ParameterKnob& knob(EditorChild index) { return dynamic_cast<ParameterKnob&>(control(index)); }
    TrimReadout& readout(EditorChild index) { return dynamic_cast<TrimReadout&>(control(index)); }
    juce::RangedAudioParameter& parameter(const juce::String& id)
    {
        return *processor.parameters.getParameter(id);
    }
    // Reads the value in the parameter's own units, e.g. percent or dB, not the 0 to 1 form the
    // host sees.
    float value(const juce::String& id) { return processor.parameters.getRawParameterValue(id)->load(); }
    void automate(const juce::String& id, float newValue)
    {
        // Converts from the parameter's units to 0 to 1 and notifies as host automation would. The
        // tests call it before attaching a recorder, so setting up is never counted as a gesture.
        parameter(id).setValueNotifyingHost(parameter(id).convertTo0to1(newValue));
    }

    /** Sends a key press to a control, as the window does to the one with focus. */
    bool press(EditorChild index, const juce::KeyPress& key) { return control(index).keyPressed(key); }

    std::unique_ptr<juce::AccessibilityHandler> handlerOf(EditorChild index)
    {
        // Relies on the three knobs coming first in EditorChild, with the read-outs after them.
        if (index <= releaseKnob)
            return knob(index).createAccessibilityHandler();
        return readout(index).createAccessibilityHandler();
    }

    bool showsFocusRing(EditorChild index)
    {
        return index <= releaseKnob ? knob(index).showsFocusRing() : readout(index).showsFocusRing();
    }

    TarvikAudioProcessor processor;
    // Declared after processor, so the editor is built from a constructed processor and destroyed
    // before it.
    std::unique_ptr<juce::AudioProcessorEditor> editor{processor.createEditorIfNeeded()};
};

TEST_F(EditorKeyboardTest, ScreenReadersHearEachControlsNameHelpAndValueWithItsUnit)
{
    struct Case
    {
        EditorChild index;
        const juce::String& id;
        float setTo;
        const char* title;
        const char* help;
        const char* valueText;
        double minimum, maximum, step;
    };
    const Case cases[] = {
        {speedKnob, speedID, 25.5f, "Speed", "how soon each boost ends", "25.50 %", 0.0, 100.0, 1.0},
        {punchKnob, punchID, 50.0f, "Punch", "size of the boost on each attack", "50.00 %", 0.0, 100.0, 1.0},
        {releaseKnob, releaseID, 100.0f, "Release", "release time of the detectors", "100 ms", 5.0, 300.0,
         1.0},
        {inputReadout, inputID, -6.0f, "Input", "trim before shaping", "-6.00 dB", -24.0, 24.0, 0.1},
        {outputReadout, outputID, 3.5f, "Output", "trim after shaping", "3.50 dB", -24.0, 24.0, 0.1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        // Each control gets a distinct value with decimals, so the spoken text shows its
        // formatting: 25.5 on speed reads "25.50 %".
        automate(c.id, c.setTo);
        const auto handler = handlerOf(c.index);
        ASSERT_NE(handler, nullptr);

        EXPECT_EQ(handler->getRole(), juce::AccessibilityRole::slider);
        EXPECT_EQ(handler->getTitle(), c.title);
        EXPECT_EQ(handler->getDescription(), c.help);
        // The words of the renderer's --help come from the same row of the table.
        EXPECT_EQ(handler->getDescription(), corvath::findParameterDefinition(c.id)->help);
        EXPECT_TRUE(handler->getActions().contains(juce::AccessibilityActionType::press));

        auto* valueInterface = handler->getValueInterface();
        ASSERT_NE(valueInterface, nullptr);
        EXPECT_FALSE(valueInterface->isReadOnly());
        EXPECT_EQ(valueInterface->getCurrentValueAsString(), c.valueText);
        // The spoken value is the parameter's own text plus the unit suffix from its definition,
        // so the two cannot drift apart.
        EXPECT_EQ(valueInterface->getCurrentValueAsString(),
                  parameter(c.id).getCurrentValueAsText() +
                      corvath::unitSuffix(*corvath::findParameterDefinition(c.id)));
        EXPECT_NEAR(valueInterface->getCurrentValue(), c.setTo, 1.0e-4);
        const auto range = valueInterface->getRange();
        ASSERT_TRUE(range.isValid());
        // Bounds are compared exactly; only the interval gets a tolerance, since 0.1 is not exact
        // in binary.
        EXPECT_EQ(range.getMinimumValue(), c.minimum);
        EXPECT_EQ(range.getMaximumValue(), c.maximum);
        EXPECT_NEAR(range.getInterval(), c.step, 1.0e-6);
    }
    // What the control shows is what is read out.
    EXPECT_EQ(textBoxOf(knob(speedKnob))->getText(), "25.50 %");
    EXPECT_EQ(readout(inputReadout).getText(), "-6.00 dB");
}

TEST_F(EditorKeyboardTest, TheWindowIsNamedAfterTheProduct)
{
    EXPECT_EQ(editor->getTitle(), "Corvath Transient Designer");
}

TEST_F(EditorKeyboardTest, TabVisitsTheFiveControlsInReadingOrderAndNothingElse)
{
    // Reading order differs from child order: speed comes before punch.
    const EditorChild readingOrder[] = {speedKnob, punchKnob, releaseKnob, inputReadout, outputReadout};
    auto traverser = editor->createKeyboardFocusTraverser();
    ASSERT_NE(traverser, nullptr);

    // Only the five controls may be focusable; any further focusable component would change this
    // count.
    const auto all = traverser->getAllComponents(editor.get());
    ASSERT_EQ(all.size(), std::size(readingOrder));
    for (size_t position = 0; position < all.size(); ++position)
        EXPECT_EQ(all[position], &control(readingOrder[position])) << "position " << position;
    // Focus starts on speed, the first control in reading order, not the first child.
    EXPECT_EQ(traverser->getDefaultComponent(editor.get()), &control(speedKnob));

    // Tab and Shift+Tab ask the control that has focus for its neighbour.
    for (size_t position = 0; position + 1 < std::size(readingOrder); ++position)
    {
        auto& from = control(readingOrder[position]);
        auto& to = control(readingOrder[position + 1]);
        // Each control builds its own traverser, as the window asks the focused component for its
        // neighbour.
        EXPECT_EQ(from.createKeyboardFocusTraverser()->getNextComponent(&from), &to) << position;
        EXPECT_EQ(to.createKeyboardFocusTraverser()->getPreviousComponent(&to), &from) << position;
    }

    // While typing in a read-out, Tab leads on to the next control, and a knob takes
    // Tab itself, also from inside its text box.
    auto& input = readout(inputReadout);
    // Opens the read-out's text editor, so Tab is tried from inside the field.
    input.showEditor();
    auto* inputField = input.getCurrentTextEditor();
    ASSERT_NE(inputField, nullptr);
    EXPECT_EQ(inputField->createKeyboardFocusTraverser()->getNextComponent(inputField),
              &control(outputReadout));
    // Closes the field and discards what it held, so nothing reaches the parameter.
    input.hideEditor(true);
    for (const auto index : {speedKnob, punchKnob, releaseKnob})
        EXPECT_TRUE(press(index, key(juce::KeyPress::tabKey)));
}

TEST_F(EditorKeyboardTest, KeysMoveByMusicalStepsEachAsOneHostGesture)
{
    struct Case
    {
        EditorChild index;
        const juce::String& id;
        float from;
        juce::KeyPress key;
        float expected;
    };
    // Worked steps: arrows move by 1 in the unit and Shift arrows by 0.01, except on release,
    // whose Shift step is 1 ms; Page keys move by 10, and Home and End go to the ends. Steps add
    // rather than snap, so speed 0.37 up gives 1.37, and they clamp, so punch 99.5 up gives 100.
    // On the trims an arrow moves 0.1, a Shift arrow 0.01 and a Page key 1, so input -6 with Page
    // Up gives -5.
    const Case cases[] = {
        {punchKnob, punchID, 50.0f, key(juce::KeyPress::upKey), 51.0f},
        {punchKnob, punchID, 50.0f, key(juce::KeyPress::rightKey), 51.0f},
        {punchKnob, punchID, 50.0f, key(juce::KeyPress::downKey), 49.0f},
        {punchKnob, punchID, 50.0f, key(juce::KeyPress::leftKey), 49.0f},
        {punchKnob, punchID, 50.0f, key(juce::KeyPress::upKey, shift), 50.01f},
        {punchKnob, punchID, 50.0f, key(juce::KeyPress::leftKey, shift), 49.99f},
        {punchKnob, punchID, 50.0f, key(juce::KeyPress::pageUpKey), 60.0f},
        {punchKnob, punchID, 50.0f, key(juce::KeyPress::pageDownKey), 40.0f},
        {punchKnob, punchID, 50.0f, key(juce::KeyPress::homeKey), 0.0f},
        {punchKnob, punchID, 50.0f, key(juce::KeyPress::endKey), 100.0f},
        {punchKnob, punchID, 99.5f, key(juce::KeyPress::upKey), 100.0f},
        {punchKnob, punchID, 95.0f, key(juce::KeyPress::pageUpKey), 100.0f},
        {speedKnob, speedID, 0.37f, key(juce::KeyPress::upKey), 1.37f},
        {speedKnob, speedID, 0.5f, key(juce::KeyPress::downKey), 0.0f},
        {speedKnob, speedID, 30.0f, key(juce::KeyPress::downKey, shift), 29.99f},
        {releaseKnob, releaseID, 100.0f, key(juce::KeyPress::upKey), 101.0f},
        {releaseKnob, releaseID, 100.0f, key(juce::KeyPress::downKey, shift), 99.0f},
        {releaseKnob, releaseID, 100.0f, key(juce::KeyPress::pageDownKey), 90.0f},
        {releaseKnob, releaseID, 100.0f, key(juce::KeyPress::homeKey), 5.0f},
        {releaseKnob, releaseID, 100.0f, key(juce::KeyPress::endKey), 300.0f},
        {inputReadout, inputID, -6.0f, key(juce::KeyPress::upKey), -5.9f},
        {inputReadout, inputID, -6.0f, key(juce::KeyPress::leftKey), -6.1f},
        {inputReadout, inputID, -6.0f, key(juce::KeyPress::upKey, shift), -5.99f},
        {inputReadout, inputID, -6.0f, key(juce::KeyPress::pageUpKey), -5.0f},
        {outputReadout, outputID, 0.0f, key(juce::KeyPress::downKey), -0.1f},
        {outputReadout, outputID, 0.0f, key(juce::KeyPress::homeKey), -24.0f},
        {outputReadout, outputID, 0.0f, key(juce::KeyPress::endKey), 24.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id + " from " + juce::String(c.from) + ", " + c.key.getTextDescription());
        automate(c.id, c.from);
        GestureRecorder host(parameter(c.id));
        EXPECT_TRUE(press(c.index, c.key));
        // Values are stored as float, so they are compared within 1e-4.
        EXPECT_NEAR(value(c.id), c.expected, 1.0e-4f);
        EXPECT_EQ(host.events, oneGesture);
    }

    // The controls show the values taken.
    automate(releaseID, 100.0f);
    press(releaseKnob, key(juce::KeyPress::pageUpKey));
    // Release 100 plus a page of 10 reads "110 ms": release shows no decimals, while the trims
    // show two.
    EXPECT_EQ(textBoxOf(knob(releaseKnob))->getText(), "110 ms");
    automate(outputID, 0.0f);
    press(outputReadout, key(juce::KeyPress::upKey));
    EXPECT_EQ(readout(outputReadout).getText(), "0.10 dB");
}

TEST_F(EditorKeyboardTest, KeysThatChangeNothingSendNothingAndHostShortcutsPassThrough)
{
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto alt = juce::ModifierKeys::altModifier;
    struct Case
    {
        EditorChild index;
        const juce::String& id;
        float at;
        juce::KeyPress key;
        bool taken;
    };
    // At a limit a key is still taken, yet nothing is sent. Keys with Ctrl or Alt, Shift with Page
    // keys, space and plain letters are not taken, so the host can use them as shortcuts.
    const Case cases[] = {
        {punchKnob, punchID, 100.0f, key(juce::KeyPress::upKey), true},     // already at the end
        {releaseKnob, releaseID, 5.0f, key(juce::KeyPress::homeKey), true}, // already at the start
        {inputReadout, inputID, -24.0f, key(juce::KeyPress::pageDownKey), true},
        {punchKnob, punchID, 50.0f, key(juce::KeyPress::upKey, ctrl), false},
        {outputReadout, outputID, 0.0f, key(juce::KeyPress::downKey, alt), false},
        {speedKnob, speedID, 50.0f, key(juce::KeyPress::pageUpKey, shift), false},
        {speedKnob, speedID, 50.0f, key(' '), false},
        {inputReadout, inputID, 0.0f, key('z'), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id + ", " + c.key.getTextDescription());
        automate(c.id, c.at);
        GestureRecorder host(parameter(c.id));
        EXPECT_EQ(press(c.index, c.key), c.taken);
        // Compared exactly, since the value must not move at all.
        EXPECT_EQ(value(c.id), c.at);
        EXPECT_TRUE(host.events.isEmpty()) << host.events.joinIntoString(" ");
    }
}

TEST_F(EditorKeyboardTest, ReturnOpensTypingAsAClickDoesAndEscapeLeavesIt)
{
    struct Case
    {
        EditorChild index;
        const juce::String& id;
        const char* typed;
        float taken;
    };
    const Case cases[] = {{punchKnob, punchID, "42", 42.0f},
                          {releaseKnob, releaseID, "250 ms", 250.0f},
                          {inputReadout, inputID, "3.5", 3.5f},
                          {outputReadout, outputID, "-6 dB", -6.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        // A knob is typed into through its text box and a read-out through itself; both give the
        // same field type, so one code path opens, fills and closes either.
        auto& field = c.index <= releaseKnob ? *textBoxOf(knob(c.index)) : readout(c.index);
        const auto before = value(c.id);

        // Return opens the field; Escape closes it and nothing changes.
        ASSERT_TRUE(press(c.index, key(juce::KeyPress::returnKey)));
        ASSERT_TRUE(field.isBeingEdited());
        {
            GestureRecorder host(parameter(c.id));
            // Places text without a change message; only the key that follows decides whether it
            // is taken.
            field.getCurrentTextEditor()->setText(c.typed, false);
            field.getCurrentTextEditor()->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
            // Closing the field may finish on the message loop, so messages are run until it is no
            // longer being edited.
            ASSERT_TRUE(runMessagesUntil([&] { return !field.isBeingEdited(); }));
            EXPECT_EQ(value(c.id), before);
            EXPECT_TRUE(host.events.isEmpty());
        }

        // Return, typing and Return again: the typed value, as one gesture.
        ASSERT_TRUE(press(c.index, key(juce::KeyPress::returnKey)));
        ASSERT_TRUE(field.isBeingEdited());
        // Attached once the field is open, so only the commit on Return is recorded.
        GestureRecorder host(parameter(c.id));
        field.getCurrentTextEditor()->setText(c.typed, false);
        field.getCurrentTextEditor()->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        ASSERT_TRUE(runMessagesUntil([&] { return !field.isBeingEdited(); }));
        EXPECT_NEAR(value(c.id), c.taken, 1.0e-4f);
        EXPECT_EQ(host.events, oneGesture);
    }
}

TEST_F(EditorKeyboardTest, AssistiveTechnologySetsValuesAsOneGestureSnappedAndClamped)
{
    struct Case
    {
        EditorChild index;
        const juce::String& id;
        double asked;
        float taken;
    };
    // Values snap to hundredths and clamp to the range: speed 33.333 gives 33.33 and output 12.345
    // gives 12.35, while release snaps to whole milliseconds, so 99.6 gives 100 and -3 clamps to
    // 5.
    const Case cases[] = {
        {speedKnob, speedID, 33.333, 33.33f},      {punchKnob, punchID, 150.0, 100.0f},
        {releaseKnob, releaseID, 99.6, 100.0f},    {releaseKnob, releaseID, -3.0, 5.0f},
        {inputReadout, inputID, -6.004, -6.0f},    {outputReadout, outputID, -1.0e9, -24.0f},
        {outputReadout, outputID, 12.345, 12.35f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id + " <- " + juce::String(c.asked));
        // Starts each case from 20, which lies inside every range, so each asked value is a
        // change.
        automate(c.id, 20.0f);
        const auto handler = handlerOf(c.index);
        GestureRecorder host(parameter(c.id));
        handler->getValueInterface()->setValue(c.asked);
        EXPECT_NEAR(value(c.id), c.taken, 1.0e-4f);
        EXPECT_EQ(host.events, oneGesture);
    }

    // Text, as a screen reader's edit field gives it, reads like typed text.
    automate(outputID, 0.0f);
    GestureRecorder host(parameter(outputID));
    // The string is parsed like typed text, unit included, and the read-out then shows it in its
    // own format.
    handlerOf(outputReadout)->getValueInterface()->setValueAsString("-6 dB");
    EXPECT_NEAR(value(outputID), -6.0f, 1.0e-4f);
    EXPECT_EQ(host.events, oneGesture);
    EXPECT_EQ(readout(outputReadout).getText(), "-6.00 dB");

    // Not a number is no value at all.
    GestureRecorder nothing(parameter(punchID));
    // NaN is ignored, so no gesture opens.
    handlerOf(punchKnob)->getValueInterface()->setValue(std::nan(""));
    EXPECT_TRUE(nothing.events.isEmpty());
}

TEST_F(EditorKeyboardTest, OnlyFocusFromTheKeyboardShowsTheRing)
{
    using Cause = juce::Component::FocusChangeType;
    struct Case
    {
        Cause cause;
        bool ring;
    };
    const Case cases[] = {{juce::Component::focusChangedByTabKey, true},
                          {juce::Component::focusChangedByMouseClick, false},
                          // The host activating the window, or a screen reader moving its
                          // cursor: screen readers draw their own marks.
                          {juce::Component::focusChangedDirectly, false}};
    for (const auto index : {speedKnob, punchKnob, releaseKnob, inputReadout, outputReadout})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(juce::String(index) + " cause " + juce::String(c.cause));
            // Called directly with each cause, as the window would on a focus change.
            control(index).focusGained(c.cause);
            EXPECT_EQ(showsFocusRing(index), c.ring);
            // Losing focus clears the ring before the next case.
            control(index).focusLost(juce::Component::focusChangedByTabKey);
            EXPECT_FALSE(showsFocusRing(index));
        }

    // A click on the control that already has focus from the keyboard takes the ring away.
    auto& punch = knob(punchKnob);
    punch.focusGained(juce::Component::focusChangedByTabKey);
    ASSERT_TRUE(punch.showsFocusRing());
    const auto centre = punch.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    // A press and release at the centre make a plain click with no drag.
    punch.mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), centre, {},
                                     juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &punch,
                                     &punch, now, centre, now, 1, false));
    punch.mouseUp(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), centre, {},
                                   juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &punch,
                                   &punch, now, centre, now, 1, false));
    EXPECT_FALSE(punch.showsFocusRing());

    // Keys working a control whose focus came from a click or from the window opening
    // show which control they move.
    for (const auto cause :
         {juce::Component::focusChangedByMouseClick, juce::Component::focusChangedDirectly})
    {
        // Focus arrives without a ring; the arrow key that follows makes the ring appear, so the
        // user sees which control moved.
        readout(outputReadout).focusGained(cause);
        ASSERT_FALSE(readout(outputReadout).showsFocusRing());
        press(outputReadout, key(juce::KeyPress::upKey));
        EXPECT_TRUE(readout(outputReadout).showsFocusRing());
        // Drops focus so the next cause starts from an unfocused control.
        readout(outputReadout).focusLost(juce::Component::focusChangedByMouseClick);
    }

    // Tab onto a read-out only visits it: typing starts with Return, as the label's own
    // habit of opening on Tab would leave arrow keys to the text caret.
    readout(inputReadout).focusGained(juce::Component::focusChangedByTabKey);
    // A Tab visit must not open the text editor.
    EXPECT_FALSE(readout(inputReadout).isBeingEdited());
}

/** A mouse event on a control at a point of its own, as the window would deliver it. */
juce::MouseEvent mouseEventAt(juce::Component& target, juce::Point<float> position)
{
    // The mouse-down position is fixed at the control's centre, so drag distance counts from there
    // whatever position is given; one click, no modifiers, and both times are now.
    const auto now = juce::Time::getCurrentTime();
    return {juce::Desktop::getInstance().getMainMouseSource(),
            position,
            {},
            juce::MouseInputSource::defaultPressure,
            0.0f,
            0.0f,
            0.0f,
            0.0f,
            &target,
            &target,
            now,
            target.getLocalBounds().getCentre().toFloat(),
            now,
            1,
            false};
}

// A host in touch-automation mode writes while a gesture is open: a drag is exactly one gesture,
// a key pressed during it joins it, and it ends however the drag ends.
TEST_F(EditorKeyboardTest, ADragIsExactlyOneGestureThatKeysJoinHoweverItEnds)
{
    struct Case
    {
        const char* what;
        std::function<void(ParameterKnob&)> endDrag;
    };
    const Case cases[] = {
        {"the mouse button is let go", [](ParameterKnob& knob)
         { knob.mouseUp(mouseEventAt(knob, knob.getLocalBounds().getCentre().toFloat())); }},
        {"the window closes mid-drag", [this](ParameterKnob&) { editor.reset(); }},
        {"the focus leaves mid-drag, then the button is let go",
         [](ParameterKnob& knob)
         {
             knob.focusLost(juce::Component::focusChangedDirectly);
             knob.mouseUp(mouseEventAt(knob, knob.getLocalBounds().getCentre().toFloat()));
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Rebuilds the editor if the previous case closed it.
        if (editor == nullptr)
            editor.reset(processor.createEditorIfNeeded());
        automate(punchID, 50.0f);
        GestureRecorder host(parameter(punchID));
        auto& punch = knob(punchKnob);
        const auto centre = punch.getLocalBounds().getCentre().toFloat();

        punch.mouseDown(mouseEventAt(punch, centre));
        // Moves 20 pixels up from the centre where the press began, so the drag changes the value.
        punch.mouseDrag(mouseEventAt(punch, centre.translated(0.0f, -20.0f)));
        // The key press lands while the drag's gesture is open and must join it rather than open a
        // second one.
        EXPECT_TRUE(press(punchKnob, key(juce::KeyPress::upKey)));
        c.endDrag(punch);

        auto gestures = host.events;
        // Changes are dropped so only begin and end are compared: however many changes the drag
        // sent, there must be exactly one begin and one end.
        gestures.removeString("change");
        EXPECT_EQ(gestures, (juce::StringArray{"begin", "end"})) << host.events.joinIntoString(" ");
        EXPECT_TRUE(host.events.contains("change")) << "the drag and the key moved the value";
    }
}
} // namespace
