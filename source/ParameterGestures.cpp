/*
 * Turns a key press into a proposed value for a parameter, and sends a value to a parameter as one
 * complete host gesture. valueForKey does not clamp; setAsCompleteGesture clamps and snaps its
 * input before sending.
 */
#include "ParameterGestures.h"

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
    // Shift moves by the parameter's finest step; a plain arrow moves by keyStep.
    const auto step = fine ? definition.step : definition.keyStep;
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        return currentValue + step;
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        return currentValue - step;
    // With Shift, only the arrow keys give a value.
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

void setAsCompleteGesture(juce::RangedAudioParameter& parameter, float value)
{
    // A NaN is ignored here rather than read as 0.
    if (std::isnan(value))
        return;

    const auto& range = parameter.getNormalisableRange();
    const auto taken = range.snapToLegalValue(juce::jlimit(range.start, range.end, value));
    const auto normalised = parameter.convertTo0to1(taken);
    // An unchanged value sends no gesture, so the host records nothing.
    if (parameter.getValue() == normalised)
        return;

    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(normalised);
    parameter.endChangeGesture();
}
} // namespace corvath
