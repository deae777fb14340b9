/*
 * Binds a slider to a parameter. The slider's range repeats the parameter's float conversion and
 * snapping in doubles. The parameter attachment's callback moves the knob to the stored value, and
 * the knob's own moves go back to the parameter as gesture changes. The showingStoredValue flag
 * breaks the loop between setValue's synchronous notification and sliderValueChanged, and the
 * start and end of a drag open and close the shared gesture.
 */
#include "editor/KnobAttachment.h"

namespace
{
// The knob's range in doubles, converting and snapping exactly as the parameter's own range
// does in single precision, so that the knob never stops between two values the parameter can
// hold.
juce::NormalisableRange<double> knobRangeOf(const juce::RangedAudioParameter& parameter)
{
    const auto range = parameter.getNormalisableRange();
    // The slider passes its own start and end to these functions, so withBounds rebuilds the
    // parameter's range with those bounds and keeps its skew, interval and conversion functions.
    auto withBounds = [range](double start, double end)
    {
        auto copy = range;
        copy.start = static_cast<float>(start);
        copy.end = static_cast<float>(end);
        return copy;
    };

    juce::NormalisableRange<double> knobRange{
        static_cast<double>(range.start), static_cast<double>(range.end),
        [withBounds](double start, double end, double normalised) {
            // Each function narrows to float, runs the parameter range's own conversion, then
            // widens back, so the knob can only land on values the float path produces.
            return static_cast<double>(
                withBounds(start, end).convertFrom0to1(static_cast<float>(normalised)));
        },
        [withBounds](double start, double end, double value)
        { return static_cast<double>(withBounds(start, end).convertTo0to1(static_cast<float>(value))); },
        [withBounds](double start, double end, double value)
        { return static_cast<double>(withBounds(start, end).snapToLegalValue(static_cast<float>(value))); }};
    // The step and skew are copied so the slider reads the range as the parameter does, even
    // though the conversions above do the mapping.
    knobRange.interval = static_cast<double>(range.interval);
    knobRange.skew = static_cast<double>(range.skew);
    knobRange.symmetricSkew = range.symmetricSkew;
    return knobRange;
}
} // namespace

KnobAttachment::KnobAttachment(juce::RangedAudioParameter& parameterToShow, juce::Slider& sliderToDrive,
                               corvath::ControlGesture& gestureOfKnob)
    : parameter(parameterToShow), slider(sliderToDrive), gesture(gestureOfKnob),
      attachment(
          parameterToShow, [this](float) { showStoredValue(); }, nullptr)
{
    auto& p = parameter;
    slider.valueFromTextFunction = [&p](const juce::String& text)
    { return static_cast<double>(p.convertFrom0to1(p.getValueForText(text))); };
    slider.textFromValueFunction = [&p](double value)
    { return p.getText(p.convertTo0to1(static_cast<float>(value)), 0); };
    // A double-click goes back to the parameter's default, turned from normalised into plain
    // units.
    slider.setDoubleClickReturnValue(true, static_cast<double>(p.convertFrom0to1(p.getDefaultValue())));
    slider.setNormalisableRange(knobRangeOf(parameter));

    // sendInitialUpdate runs showStoredValue, so the knob starts at the stored value with the flag
    // set.
    attachment.sendInitialUpdate();
    slider.valueChanged();
    // The listener is added only after setup, so none of the constructor's moves reach the
    // parameter.
    slider.addListener(this);
}

KnobAttachment::~KnobAttachment()
{
    slider.removeListener(this);
    gesture.end();
}

void KnobAttachment::showStoredValue()
{
    // ScopedValueSetter puts the flag back as it was on exit, so a nested call leaves it set until
    // the outermost call returns.
    const juce::ScopedValueSetter<bool> showing(showingStoredValue, true);
    // The synchronous notification reaches sliderValueChanged before setValue returns, while the
    // flag is still set.
    slider.setValue(static_cast<double>(parameter.convertFrom0to1(parameter.getValue())),
                    juce::sendNotificationSync);
}

void KnobAttachment::sliderValueChanged(juce::Slider*)
{
    // Only moves the user makes reach the parameter, given in plain units for the attachment to
    // normalise.
    if (!showingStoredValue)
        attachment.setValueAsPartOfGesture(static_cast<float>(slider.getValue()));
}

void KnobAttachment::sliderDragStarted(juce::Slider*)
{
    gesture.begin();
}

void KnobAttachment::sliderDragEnded(juce::Slider*)
{
    gesture.end();
}
