#pragma once

#include "Parameters.h"

#include <JuceHeader.h>

#include <optional>

namespace corvath
{
/** How many arrow-key steps Page Up and Page Down move at once. */
inline constexpr int keyStepsPerPage = 10;

/**
    The value, in the parameter's own units, that a key press on one of our controls asks
    for, or nothing when the key is not one of ours (so hosts keep their own shortcuts).

    Up or Right and Down or Left move by the parameter's key step, with Shift by its own
    finest step; Page Up and Page Down move ten key steps; Home and End go to the ends of
    the range. The result is not yet clamped or snapped: setAsCompleteGesture() does that.
*/
std::optional<float> valueForKey(const juce::KeyPress& key, const ParameterDefinition& definition,
                                 float currentValue);

/**
    Sets a parameter to a value in its own units, clamped to its range and snapped to its
    step, as one complete host gesture (begin, value, end), so that a host records a key
    press or an assistive technology's change as automation just like a mouse drag.
    Nothing is sent when the value taken is the current one, or when the value is not a
    number (no assistive technology means that).
*/
void setAsCompleteGesture(juce::RangedAudioParameter& parameter, float value);

/**
    The host gesture of one control: at most one is open at a time, and whatever opened it, it
    ends when the control is done with it or goes away. A host in touch-automation mode writes
    for as long as a gesture is open, so one left open would overwrite the automation, and one
    nested inside another confuses hosts about when the touch ended.

    Lives on the message thread, with the control it belongs to.
*/
class ControlGesture
{
public:
    explicit ControlGesture(juce::RangedAudioParameter& parameterToMove) noexcept : parameter(parameterToMove)
    {
    }
    ~ControlGesture() { end(); }

    /** Opens the control's gesture, unless it is open already. */
    void begin();
    /** Ends the control's gesture, if it is open. */
    void end();
    bool isOpen() const noexcept { return open; }

    /** Sets a value as setAsCompleteGesture() does, but within the open gesture when there is
        one: a key pressed during a drag joins the drag's gesture. */
    void setValue(float value);

private:
    juce::RangedAudioParameter& parameter;
    bool open = false;

    JUCE_DECLARE_NON_COPYABLE(ControlGesture)
};
} // namespace corvath
