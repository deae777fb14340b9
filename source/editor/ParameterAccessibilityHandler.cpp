/*
 * Builds the accessibility handler for a parameter's control: the slider role, a value interface
 * that reads and writes the parameter in plain units, and a press action that opens the control
 * for typing. Values written by assistive technology go through setAsCompleteGesture. The text
 * read out comes from the control's own function, and the range and step come from the parameter
 * definition, so the handler needs nothing else from the control.
 */
#include "editor/ParameterAccessibilityHandler.h"

#include "editor/ParameterGestures.h"

namespace
{
class ParameterValueInterface final : public juce::AccessibilityValueInterface
{
public:
    ParameterValueInterface(juce::RangedAudioParameter& parameterToShow,
                            const corvath::ParameterDefinition& parameterDefinition,
                            std::function<juce::String()> valueTextOfControl)
        : parameter(parameterToShow), definition(parameterDefinition),
          valueText(std::move(valueTextOfControl))
    {
    }

    bool isReadOnly() const override { return false; }

    // The normalised value turned back into plain units through the parameter's range.
    double getCurrentValue() const override { return parameter.convertFrom0to1(parameter.getValue()); }

    juce::String getCurrentValueAsString() const override { return valueText(); }

    void setValue(double newValue) override
    {
        // Each write is narrowed to float and sent as one complete gesture, since there is no drag
        // to hold one open.
        corvath::setAsCompleteGesture(parameter, static_cast<float>(newValue));
    }

    // Read as typed text is: the parameter's own reading, unit and all ("-6 dB").
    void setValueAsString(const juce::String& newValue) override
    {
        // getValueForText gives a normalised value, which is turned into plain units before
        // setValue.
        setValue(parameter.convertFrom0to1(parameter.getValueForText(newValue)));
    }

    AccessibleValueRange getRange() const override
    {
        // The definition's start to end, with keyStep as the increment for assistive stepping.
        return {{definition.start, definition.end}, definition.keyStep};
    }

private:
    juce::RangedAudioParameter& parameter;
    // Held by reference, so the definition must outlive the handler.
    const corvath::ParameterDefinition& definition;
    std::function<juce::String()> valueText;
};

// Only the press action is offered, and it opens the control for typing.
juce::AccessibilityActions pressOpensForTyping(std::function<void()> openForTyping)
{
    return juce::AccessibilityActions().addAction(juce::AccessibilityActionType::press,
                                                  std::move(openForTyping));
}
} // namespace

ParameterAccessibilityHandler::ParameterAccessibilityHandler(juce::Component& control,
                                                             juce::RangedAudioParameter& parameter,
                                                             const corvath::ParameterDefinition& definition,
                                                             std::function<juce::String()> valueText,
                                                             std::function<void()> openForTyping)
    : AccessibilityHandler(
          control, juce::AccessibilityRole::slider, pressOpensForTyping(std::move(openForTyping)),
          {std::make_unique<ParameterValueInterface>(parameter, definition, std::move(valueText))})
{
}
