/*
 * Connects an LV2 host to a private processor that the editor binds to. Port events from the host
 * set the model's parameters with applyingHostValue raised. The model's listener callbacks see
 * that flag and skip the write-back, while changes the user makes go through
 * audioProcessorParameterChanged to the host's write function. Gesture begin and end become
 * ui:touch grab and release. The listener is added only once the editor exists and is removed
 * before the editor is destroyed.
 */
#include "lv2/Lv2Editor.h"

#include "lv2/Lv2MessageLoop.h"
#include "lv2/Lv2PortLayout.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace corvath::lv2
{
namespace
{
// LV2's float protocol for control ports is format 0.
constexpr uint32_t floatProtocol = 0;
} // namespace

Lv2Editor::Lv2Editor(const Host& hostIn) : host(hostIn)
{
    // The model is told of the editor's deletion in the destructor, before the unique_ptr deletes
    // it.
    editor.reset(model.createEditorIfNeeded());
    if (editor == nullptr)
        throw std::runtime_error("no editor");
    model.addListener(this);
}

Lv2Editor::~Lv2Editor()
{
    model.removeListener(this);
    model.editorBeingDeleted(editor.get());
    editor.reset();
}

LV2UI_Widget Lv2Editor::show(void* parentWindow)
{
    editor->setOpaque(true);
    editor->addToDesktop(0, parentWindow);
    editor->setVisible(true);
    return editor->getWindowHandle();
}

void Lv2Editor::portEvent(uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer)
{
    // Only a single float on a parameter's control port is taken.
    if (port >= numControlPorts || format != floatProtocol || bufferSize != sizeof(float) ||
        buffer == nullptr)
        return;
    float value = 0.0f;
    // Copied out, so the host's buffer need not be aligned for a float.
    std::memcpy(&value, buffer, sizeof(value));
    auto* parameter =
        dynamic_cast<juce::RangedAudioParameter*>(model.getParameters()[static_cast<int>(port)]);
    if (parameter == nullptr)
        return;
    // As the plug-in itself takes the port's value.
    const auto number = valueInRange(parameterDefinitions()[port], value);
    // Restored when the scope ends, even if the parameter's listeners throw.
    const juce::ScopedValueSetter<bool> applying(applyingHostValue, true);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(number));
}

int Lv2Editor::idle()
{
    // Returning 0 tells an LV2 host that the UI is still open.
    runWaitingMessages();
    return 0;
}

void Lv2Editor::audioProcessorParameterChanged(juce::AudioProcessor*, int parameterIndex, float)
{
    if (applyingHostValue || host.write == nullptr)
        return;
    const auto* parameter =
        dynamic_cast<const juce::AudioParameterFloat*>(model.getParameters()[parameterIndex]);
    if (parameter == nullptr)
        return;
    // The port takes the value in the parameter's own units, as the plug-in's TTL declares.
    const float value = parameter->get();
    host.write(host.controller, static_cast<uint32_t>(parameterIndex), sizeof(value), floatProtocol, &value);
}

void Lv2Editor::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int parameterIndex)
{
    touch(parameterIndex, true);
}

void Lv2Editor::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int parameterIndex)
{
    touch(parameterIndex, false);
}

void Lv2Editor::touch(int parameterIndex, bool grabbed)
{
    // A missing touch feature or function just means the host is not told of grabs.
    if (host.touch != nullptr && host.touch->touch != nullptr)
        host.touch->touch(host.touch->handle, static_cast<uint32_t>(parameterIndex), grabbed);
}
} // namespace corvath::lv2
