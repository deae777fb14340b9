#include "PluginEditor.h"

#include "BinaryData.h"
#include "editor/FocusRing.h"
#include "PluginProcessor.h"

//==============================================================================
namespace
{
juce::RangedAudioParameter& parameterIn(juce::AudioProcessorValueTreeState& tree,
                                        corvath::ParameterIndex index)
{
    return *tree.getParameter(corvath::definitionOf(index).id);
}

template <typename Control> void drawFocusRing(juce::Graphics& g, Control& control)
{
    if (!control.showsFocusRing())
        return;
    g.setColour(corvath::focusRingColour);
    g.strokePath(control.focusRingOutline(), juce::PathStrokeType(corvath::focusRingThickness),
                 juce::AffineTransform::translation(control.getPosition().toFloat()));
}
} // namespace

TarvikAudioProcessorEditor::TarvikAudioProcessorEditor(TarvikAudioProcessor& ownerProcessor,
                                                       juce::AudioProcessorValueTreeState& parameterTree)
    : AudioProcessorEditor(ownerProcessor),
      punchSlider(parameterIn(parameterTree, corvath::ParameterIndex::punch),
                  corvath::definitionOf(corvath::ParameterIndex::punch)),
      speedSlider(parameterIn(parameterTree, corvath::ParameterIndex::speed),
                  corvath::definitionOf(corvath::ParameterIndex::speed)),
      releaseSlider(parameterIn(parameterTree, corvath::ParameterIndex::release),
                    corvath::definitionOf(corvath::ParameterIndex::release)),
      inputLabel(parameterIn(parameterTree, corvath::ParameterIndex::input),
                 corvath::definitionOf(corvath::ParameterIndex::input)),
      outputLabel(parameterIn(parameterTree, corvath::ParameterIndex::output),
                  corvath::definitionOf(corvath::ParameterIndex::output)),
      valueTreeState(parameterTree), audioProcessor(ownerProcessor)
{
    initializeControls();
    initializeKeyboardAccess();

    // Each knob is a white dot circling its disc in the background picture, so the
    // arcs are made invisible. These colours go to the default look-and-feel, which
    // every open window of the plug-in shares: each editor sets the same values again.
    auto& sharedLookAndFeel = getLookAndFeel();
    sharedLookAndFeel.setColour(juce::Slider::thumbColourId, juce::Colours::white);
    sharedLookAndFeel.setColour(juce::Slider::rotarySliderOutlineColourId, juce::Colours::transparentWhite);
    sharedLookAndFeel.setColour(juce::Slider::rotarySliderFillColourId, juce::Colours::transparentWhite);

    setSize(800, 400);
}

void TarvikAudioProcessorEditor::paint(juce::Graphics& g)
{
    // The image cache decodes the picture once and hands it back on later paints, so
    // the editor keeps no copy. The picture is twice the window's size: drawn
    // stretched, each image pixel lands on half a window pixel.
    const auto background =
        juce::ImageCache::getFromMemory(BinaryData::background_png, BinaryData::background_pngSize);

    if (background.isValid())
        g.drawImage(background, getLocalBounds().toFloat());
}

void TarvikAudioProcessorEditor::paintOverChildren(juce::Graphics& g)
{
    // Only the control whose focus came from the keyboard is marked: with no such focus
    // nothing is drawn, and the window looks exactly as it always has.
    drawFocusRing(g, speedSlider);
    drawFocusRing(g, punchSlider);
    drawFocusRing(g, releaseSlider);
    drawFocusRing(g, inputLabel);
    drawFocusRing(g, outputLabel);
}

void TarvikAudioProcessorEditor::resized()
{
    // Fixed places that match the discs and captions of the background picture.
    punchSlider.setBounds(460, 146, 170, 170);
    speedSlider.setBounds(373, 241, 80, 80);
    releaseSlider.setBounds(637, 241, 80, 80);
    inputLabel.setBounds(716, 166, 65, 20);
    outputLabel.setBounds(716, 195, 65, 20);
}

void TarvikAudioProcessorEditor::initializeControls()
{
    initializeKnob(punchSlider, corvath::ParameterIndex::punch, punchAttachment);
    initializeKnob(speedSlider, corvath::ParameterIndex::speed, speedAttachment);
    initializeKnob(releaseSlider, corvath::ParameterIndex::release, releaseAttachment);
    initializeReadout(inputLabel, inputID, inputAttachment);
    initializeReadout(outputLabel, outputID, outputAttachment);
}

void TarvikAudioProcessorEditor::initializeKeyboardAccess()
{
    // Screen readers announce the window by the product's name.
    setTitle(audioProcessor.getName());

    // Tab stays among our five controls and visits them as they stand in the window, left
    // to right; the children's order (punch first) is the picture's and stays as it is.
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);
    int order = 0;
    for (auto* control : std::initializer_list<juce::Component*>{&speedSlider, &punchSlider, &releaseSlider,
                                                                 &inputLabel, &outputLabel})
        control->setExplicitFocusOrder(++order);

    const auto redrawRing = [this] { repaint(); };
    for (auto* knob : {&speedSlider, &punchSlider, &releaseSlider})
        knob->onFocusRingChange = redrawRing;
    for (auto* readout : {&inputLabel, &outputLabel})
        readout->onFocusRingChange = redrawRing;
}

std::unique_ptr<juce::AccessibilityHandler> TarvikAudioProcessorEditor::createAccessibilityHandler()
{
    // A named group, so that a screen reader says whose controls these are.
    return std::make_unique<juce::AccessibilityHandler>(*this, juce::AccessibilityRole::group);
}

void TarvikAudioProcessorEditor::initializeKnob(ParameterKnob& slider, corvath::ParameterIndex parameter,
                                                std::unique_ptr<KnobAttachment>& attachment)
{
    const auto& definition = corvath::definitionOf(parameter);
    slider.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    // The slider's own default text-box size (80 x 20) is kept on purpose.
    slider.setTextBoxStyle(juce::Slider::TextBoxAbove, false, slider.getTextBoxWidth(),
                           slider.getTextBoxHeight());
    slider.setTextValueSuffix(corvath::unitSuffix(definition));
    addAndMakeVisible(slider);
    attachment = std::make_unique<KnobAttachment>(*valueTreeState.getParameter(definition.id), slider,
                                                  slider.gesture());
}

void TarvikAudioProcessorEditor::initializeReadout(juce::Label& label, const juce::String& parameterID,
                                                   std::unique_ptr<TrimReadoutAttachment>& attachment)
{
    label.setEnabled(true);
    // A single click opens the in-place editor; moving the focus away commits the text.
    label.setEditable(true, false, false);
    attachment =
        std::make_unique<TrimReadoutAttachment>(*audioProcessor.parameters.getParameter(parameterID), label);
    label.setJustificationType(juce::Justification::horizontallyCentred);
    label.setColour(juce::Label::textColourId, juce::Colours::white);
    label.setColour(juce::Label::outlineColourId, juce::Colours::white);
    addAndMakeVisible(label);
}
