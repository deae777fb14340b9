#pragma once

/** The editor's child components in the order it adds them, back to front: the index
    juce::Component::getChildComponent takes. */
enum EditorChild
{
    punchKnob,
    speedKnob,
    releaseKnob,
    inputReadout,
    outputReadout
};
