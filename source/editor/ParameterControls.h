#pragma once

#include "editor/ParameterGestures.h"
#include "Parameters.h"

#include <JuceHeader.h>

#include <functional>

/**
    A control bound to one parameter that keyboards and assistive technologies can work
    as well as a mouse: the knobs and the trim read-outs of our window share this.

    Keys, while the control has focus: Up or Right and Down or Left move by the
    parameter's key step, Shift with them by its finest step, Page Up and Page Down by ten
    key steps, Home and End to the ends of the range, each as one host gesture. Return
    opens the control for typing as a click does; Return or Escape in the typing field
    brings the focus back to the control. Tab and Shift+Tab move on to the next control.

    The control asks for a focus ring only while its focus came from the keyboard (by Tab,
    or a key that worked the control since), so that the window at rest and under the mouse
    looks as it always has.
*/
template <typename Control> class ParameterControl : public Control
{
public:
    ParameterControl(juce::RangedAudioParameter& parameter, const corvath::ParameterDefinition& definition);

    /** True while the ring should mark this control: it holds keyboard focus (itself or
        in its typing field), and that focus came by Tab or our keys have worked it since. */
    bool showsFocusRing() const noexcept { return focusRingShown; }

    /** The outline the ring follows, in the control's own coordinates. */
    virtual juce::Path focusRingOutline() = 0;

    /** Called when showsFocusRing() changes, so that the window redraws the ring. */
    std::function<void()> onFocusRingChange;

    /** The control's one host gesture, which its keys, its drags and its typing share. */
    corvath::ControlGesture& gesture() noexcept { return controlGesture; }

    bool keyPressed(const juce::KeyPress& key) override;
    void focusGained(juce::Component::FocusChangeType cause) override;
    void focusLost(juce::Component::FocusChangeType cause) override;
    void focusOfChildComponentChanged(juce::Component::FocusChangeType cause) override;
    void mouseDown(const juce::MouseEvent& event) override;

    /** The handler the framework asks for when an assistive technology looks at the
        control. Public because the framework only asks once the window is on screen, and
        the words it gives have to be checkable without one (Linux has no bridge). */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

protected:
    /** Opens the control's typing field, as a click on it does. */
    virtual void openForTyping() = 0;

    /** The value as the control shows it, unit included. */
    virtual juce::String valueText() = 0;

    /** Call as `field`'s in-place editor closes: when it closed on Return or Escape (its
        editor still has the focus), the focus comes back to this control. */
    void returnFocusAfterTyping(juce::Label& field);

    juce::RangedAudioParameter& parameter;
    const corvath::ParameterDefinition& definition;
    corvath::ControlGesture controlGesture{parameter};

private:
    void showFocusRing(bool shouldShow);

    bool focusRingShown = false;
    bool ringKeptWhileReturning = false;
};

/**
    A rotary knob over one of the discs of the background picture, with its value in an
    editable text box above it.
*/
class ParameterKnob final : public ParameterControl<juce::Slider>
{
public:
    using ParameterControl::ParameterControl;

    /** A circle just outside the disc the knob turns over. */
    juce::Path focusRingOutline() override;

private:
    void openForTyping() override;
    juce::String valueText() override;
    void childrenChanged() override;
    juce::Label* textBox();
};

/**
    A trim's value in decibels beside its caption, edited by typing. Tab only visits it;
    typing starts with Return or a click.
*/
class TrimReadout final : public ParameterControl<juce::Label>
{
public:
    using ParameterControl::ParameterControl;

    /** A rectangle just outside the read-out's white frame. */
    juce::Path focusRingOutline() override;

private:
    void openForTyping() override;
    juce::String valueText() override;
    void editorAboutToBeHidden(juce::TextEditor* closingEditor) override;
    void textWasChanged() override;
};
