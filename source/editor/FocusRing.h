#pragma once

#include <JuceHeader.h>

namespace corvath
{
/** The ring that marks the control with keyboard focus: the artwork's amber (AMBER in
    resources/artwork/draw_background.py, the colour of the knobs' rims), so it reads as
    part of the window rather than as a system overlay. */
inline const juce::Colour focusRingColour{0xffe8903f};

/** Stroke width of the ring, in window pixels. */
inline constexpr float focusRingThickness = 2.0f;

/** Gap between a control's own outline (a knob's disc, a read-out's frame) and the
    middle of the ring, in window pixels: clear of the disc's rim, short of the scale
    marks around it. */
inline constexpr float focusRingGap = 3.5f;
} // namespace corvath
