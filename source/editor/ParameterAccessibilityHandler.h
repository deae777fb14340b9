#pragma once

#include "Parameters.h"

#include <JuceHeader.h>

#include <functional>

/**
    What screen readers and other assistive technologies see of one of our parameter
    controls, a knob or a trim read-out: a slider whose title is the parameter's name, whose
    description is the parameter's help text (the words of the renderer's --help), and
    whose value reads with its unit exactly as the control shows it ("50.00 %", "100 ms",
    "-6.00 dB").

    The range is the parameter's, and its step the arrow keys' step, so that an assistive
    technology's increment moves as far as a key press. A value set through this interface
    reaches the host as one gesture, clamped and snapped like any other value. Pressing the
    control opens it for typing, as a click does.
*/
class ParameterAccessibilityHandler final : public juce::AccessibilityHandler
{
public:
    /** The control's own title and description are read, so set them first. */
    ParameterAccessibilityHandler(juce::Component& control, juce::RangedAudioParameter& parameter,
                                  const corvath::ParameterDefinition& definition,
                                  std::function<juce::String()> valueText,
                                  std::function<void()> openForTyping);
};
