#pragma once

#include <JuceHeader.h>

/**
    Keeps one trim read-out label and one decibel parameter in step, the way a knob attachment
    does for a knob.

    The label shows the parameter's value whenever it changes, from any source (host
    automation, a restored project, another window), so it never shows a value the
    parameter no longer has. While the user is typing, the typed text is left alone and
    the label catches up when the edit ends. A committed edit reaches the host as one
    complete gesture carrying a number, so touch-mode automation records it and no typed
    text can end up in a saved project.

    The label always shows the value the parameter holds, never the value a change
    notification carries: a host can send NaN, which the parameter repairs before it tells
    anyone, but the notification still carries the NaN.
*/
class TrimReadoutAttachment
{
public:
    TrimReadoutAttachment(juce::RangedAudioParameter& parameter, juce::Label& label);
    ~TrimReadoutAttachment();

    /** The read-out of a value in decibels: fixed notation, two decimals, a point
        whatever the locale, then " dB" ("0.00 dB", "-6.00 dB"). */
    static juce::String formatDecibels(double decibels);

    /** The number typed text stands for: its leading decimal number ("-6 dB" is -6, "3,5"
        is 3, "1e1" is 10), no number or not-a-number as 0, and an infinity as itself, left
        for the caller to clamp. */
    static double parseDecibels(const juce::String& text);

private:
    void showStoredValue();
    void commitTypedText();
    void catchUpAfterEdit();

    juce::RangedAudioParameter& parameter;
    juce::Label& label;
    juce::String shownText;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE(TrimReadoutAttachment)
};
