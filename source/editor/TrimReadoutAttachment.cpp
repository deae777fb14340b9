#include "editor/TrimReadoutAttachment.h"

#include "NumberText.h"
#include "editor/ParameterGestures.h"
#include "Parameters.h"

#include <cmath>

TrimReadoutAttachment::TrimReadoutAttachment(juce::RangedAudioParameter& parameterToShow,
                                             juce::Label& labelToDrive)
    : parameter(parameterToShow), label(labelToDrive),
      attachment(
          parameterToShow, [this](float) { showStoredValue(); }, nullptr)
{
    label.onTextChange = [this] { commitTypedText(); };
    label.onEditorHide = [this] { catchUpAfterEdit(); };
    attachment.sendInitialUpdate();
}

TrimReadoutAttachment::~TrimReadoutAttachment()
{
    label.onTextChange = nullptr;
    label.onEditorHide = nullptr;
}

juce::String TrimReadoutAttachment::formatDecibels(double decibels)
{
    // Rounded to the hundredth first so that a value a hair below zero, as the 0.01 grid
    // from -24 gives in single precision, reads "0.00 dB" and not "-0.00 dB"; adding
    // zero turns a negative zero positive.
    const auto hundredths = std::round(decibels * 100.0) / 100.0 + 0.0;
    return corvath::writeDecimal(hundredths, 2) +
           corvath::unitSuffix(corvath::definitionOf(corvath::ParameterIndex::input));
}

double TrimReadoutAttachment::parseDecibels(const juce::String& text)
{
    return corvath::readLeadingNumber(text);
}

void TrimReadoutAttachment::showStoredValue()
{
    // Replacing the text would throw away what the user is typing; the label catches
    // up in catchUpAfterEdit() once the edit ends.
    if (label.isBeingEdited())
        return;

    shownText = formatDecibels(parameter.convertFrom0to1(parameter.getValue()));
    label.setText(shownText, juce::dontSendNotification);
}

void TrimReadoutAttachment::commitTypedText()
{
    // Clamped, snapped, and begin, set and end, so that the host records the typed value
    // like a knob move. Nothing is sent when the value taken is the current one.
    corvath::setAsCompleteGesture(parameter, static_cast<float>(parseDecibels(label.getText())));

    // The typed text gives way to the value taken, also when nothing changed.
    showStoredValue();
}

void TrimReadoutAttachment::catchUpAfterEdit()
{
    // Runs as the in-place editor closes. A changed text has already become the
    // label's text and is about to be committed; otherwise (Escape, or the text left
    // as it was) the label may show a value the parameter left while the user typed.
    if (label.getText() == shownText)
        showStoredValue();
}
