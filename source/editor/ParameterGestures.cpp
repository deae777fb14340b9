/*
 * Turns key presses into target values and writes values to a parameter as host gestures.
 * valueForKey only works out an unclamped target from the definition's steps. normalisedValueTaken
 * clamps, snaps and normalises that target, and both setAsCompleteGesture and
 * ControlGesture::setValue go through it, so each value sent is in range and on the parameter's
 * grid. ControlGesture keeps one open flag per control: while it is set, setValue writes inside
 * that gesture; otherwise the write gets its own begin and end.
 */
#include "editor/ParameterGestures.h"

#include <cmath>

namespace corvath
{
std::optional<float> valueForKey(const juce::KeyPress& key, const ParameterDefinition& definition,
                                 float currentValue)
{
    // Control, Alt and Command combinations belong to the host and the system.
    const auto modifiers = key.getModifiers();
    if (modifiers.isCtrlDown() || modifiers.isAltDown() || modifiers.isCommandDown())
        return std::nullopt;

    const auto fine = modifiers.isShiftDown();
    // With a key step of 1 and a current value of 50, Up gives 51, while Shift+Up gives 50 plus
    // the finest step.
    const auto step = fine ? definition.step : definition.keyStep;
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        return currentValue + step;
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        return currentValue - step;
    // Shift with Page, Home or End is not one of ours, so the host keeps that combination.
    if (fine)
        return std::nullopt;

    const auto page = static_cast<float>(keyStepsPerPage) * definition.keyStep;
    if (code == juce::KeyPress::pageUpKey)
        return currentValue + page;
    if (code == juce::KeyPress::pageDownKey)
        return currentValue - page;
    if (code == juce::KeyPress::homeKey)
        return definition.start;
    if (code == juce::KeyPress::endKey)
        return definition.end;
    return std::nullopt;
}

namespace
{
// The value a parameter takes for one in its own units, normalised; nothing for NaN.
std::optional<float> normalisedValueTaken(const juce::RangedAudioParameter& parameter, float value)
{
    if (std::isnan(value))
        return std::nullopt;
    const auto& range = parameter.getNormalisableRange();
    // Clamping comes before snapping, so an infinity or a page past the end lands on range.end
    // before the grid is applied.
    return parameter.convertTo0to1(range.snapToLegalValue(juce::jlimit(range.start, range.end, value)));
}
} // namespace

void setAsCompleteGesture(juce::RangedAudioParameter& parameter, float value)
{
    const auto normalised = normalisedValueTaken(parameter, value);
    // Comparing normalised values means that End pressed at the end of the range sends nothing and
    // opens no gesture.
    if (!normalised.has_value() || parameter.getValue() == *normalised)
        return;

    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(*normalised);
    parameter.endChangeGesture();
}

void ControlGesture::begin()
{
    if (open)
        return;
    // The flag is set before the host is told, so a begin() reached again from that notification
    // returns early instead of nesting.
    open = true;
    parameter.beginChangeGesture();
}

void ControlGesture::end()
{
    if (!open)
        return;
    open = false;
    parameter.endChangeGesture();
}

void ControlGesture::setValue(float value)
{
    if (!open)
    {
        setAsCompleteGesture(parameter, value);
        return;
    }
    // Only the value is sent here; the begin and end belong to whatever opened the gesture.
    const auto normalised = normalisedValueTaken(parameter, value);
    if (normalised.has_value() && parameter.getValue() != *normalised)
        parameter.setValueNotifyingHost(*normalised);
}
} // namespace corvath
