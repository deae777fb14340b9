#include "editor/ParameterControls.h"

#include "editor/FocusRing.h"
#include "editor/ParameterAccessibilityHandler.h"
#include "editor/ParameterGestures.h"

template <typename Control>
ParameterControl<Control>::ParameterControl(juce::RangedAudioParameter& parameterToControl,
                                            const corvath::ParameterDefinition& parameterDefinition)
    : parameter(parameterToControl), definition(parameterDefinition)
{
    // Assistive technologies read these through the handler; one table holds the words.
    this->setTitle(definition.name);
    this->setDescription(definition.help);
    this->setWantsKeyboardFocus(true);
    // Tab moves between our controls, never into a knob's text box or a read-out's field.
    this->setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);
}

template <typename Control> bool ParameterControl<Control>::keyPressed(const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::tabKey && !modifiers.isCtrlDown() && !modifiers.isAltDown() &&
        !modifiers.isCommandDown())
    {
        // Also from inside the typing field, whose own traversal would stay in the field.
        this->moveKeyboardFocusToSibling(!modifiers.isShiftDown());
        return true;
    }

    if (key == juce::KeyPress(juce::KeyPress::returnKey))
    {
        showFocusRing(true);
        openForTyping();
        return true;
    }

    const auto current = parameter.convertFrom0to1(parameter.getValue());
    if (const auto wanted = corvath::valueForKey(key, definition, current))
    {
        // Focus given by a click or by the window opening carries no ring, but once keys
        // work the control, the user has to see which one they move.
        showFocusRing(true);
        // During a drag the key joins the drag's gesture rather than nesting one inside it.
        controlGesture.setValue(*wanted);
        return true;
    }
    return false;
}

template <typename Control>
void ParameterControl<Control>::focusGained(juce::Component::FocusChangeType cause)
{
    // Focus that arrives "directly" comes from the host activating the window or from an
    // assistive technology; only Tab marks the control, and focus coming back from the
    // typing field keeps the mark it had there. The label's own reaction, opening its
    // editor on Tab, is left out on purpose: Return opens it.
    showFocusRing(cause == juce::Component::focusChangedByTabKey || ringKeptWhileReturning);
}

template <typename Control> void ParameterControl<Control>::focusLost(juce::Component::FocusChangeType cause)
{
    Control::focusLost(cause);
    // Focus moving into the control's own typing field keeps the ring, and the gesture.
    const bool focusStaysInside = this->hasKeyboardFocus(true);
    showFocusRing(focusRingShown && focusStaysInside);
    // The host takes the window's focus away, say, in the middle of a drag: the touch ends here,
    // as the mouse-up that would end it may never come to this control.
    if (!focusStaysInside)
        controlGesture.end();
}

template <typename Control>
void ParameterControl<Control>::focusOfChildComponentChanged(juce::Component::FocusChangeType cause)
{
    Control::focusOfChildComponentChanged(cause);
    if (!this->hasKeyboardFocus(true) || cause == juce::Component::focusChangedByMouseClick)
        showFocusRing(false);
}

template <typename Control> void ParameterControl<Control>::mouseDown(const juce::MouseEvent& event)
{
    // A click on a control that already had focus moves no focus, so no focus callback
    // would take the ring away.
    showFocusRing(false);
    Control::mouseDown(event);
}

template <typename Control> void ParameterControl<Control>::returnFocusAfterTyping(juce::Label& field)
{
    if (!field.isParentOf(juce::Component::getCurrentlyFocusedComponent()))
        return;

    const juce::ScopedValueSetter<bool> returning(ringKeptWhileReturning, focusRingShown);
    this->grabKeyboardFocus();
}

template <typename Control>
std::unique_ptr<juce::AccessibilityHandler> ParameterControl<Control>::createAccessibilityHandler()
{
    return std::make_unique<ParameterAccessibilityHandler>(
        *this, parameter, definition, [this] { return valueText(); }, [this] { openForTyping(); });
}

template <typename Control> void ParameterControl<Control>::showFocusRing(bool shouldShow)
{
    if (focusRingShown == shouldShow)
        return;
    focusRingShown = shouldShow;
    if (onFocusRingChange != nullptr)
        onFocusRingChange();
}

template class ParameterControl<juce::Slider>;
template class ParameterControl<juce::Label>;

//==============================================================================
juce::Path ParameterKnob::focusRingOutline()
{
    // The disc of the picture fills the area the look-and-feel turns the knob in.
    const auto area = getLookAndFeel().getSliderLayout(*this).sliderBounds.toFloat();
    const auto radius = std::min(area.getWidth(), area.getHeight()) / 2.0f + corvath::focusRingGap;
    juce::Path ring;
    ring.addEllipse(juce::Rectangle<float>(area.getCentre(), area.getCentre()).expanded(radius));
    return ring;
}

void ParameterKnob::openForTyping()
{
    showTextBox();
}

void ParameterKnob::childrenChanged()
{
    juce::Slider::childrenChanged();
    // The slider makes its text box anew whenever its look changes.
    if (auto* box = textBox())
        box->onEditorHide = [this, box] { returnFocusAfterTyping(*box); };
}

juce::String ParameterKnob::valueText()
{
    return getTextFromValue(getValue());
}

juce::Label* ParameterKnob::textBox()
{
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return label;
    return nullptr;
}

//==============================================================================
juce::Path TrimReadout::focusRingOutline()
{
    juce::Path ring;
    ring.addRoundedRectangle(getLocalBounds().toFloat().expanded(corvath::focusRingGap), 3.0f);
    return ring;
}

void TrimReadout::openForTyping()
{
    showEditor();
}

juce::String TrimReadout::valueText()
{
    return getText();
}

void TrimReadout::editorAboutToBeHidden(juce::TextEditor* closingEditor)
{
    juce::Label::editorAboutToBeHidden(closingEditor);
    returnFocusAfterTyping(*this);
}

void TrimReadout::textWasChanged()
{
    juce::Label::textWasChanged();
    // The read-out's text is its value: screen readers hear the new one.
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent(juce::AccessibilityEvent::valueChanged);
}
