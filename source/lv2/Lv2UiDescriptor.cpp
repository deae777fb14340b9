// The entry point LV2 hosts look up for the plug-ins' window. No exception reaches the host: a UI
// that cannot be made returns null, as LV2 asks.

#include "lv2/Lv2Editor.h"
#include "lv2/Lv2PortLayout.h"
#include "lv2/Lv2ProcessorRunner.h"

#include <cstring>

namespace corvath::lv2
{
namespace
{
Lv2Editor& editorOf(LV2UI_Handle handle) noexcept
{
    return *static_cast<Lv2Editor*>(handle);
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features) noexcept
{
    // The window is made to be embedded. On its own it is a top-level window, and on an X server
    // without a window manager the framework's window code then asks for atoms that do not exist:
    // Xlib's default error handler ends the whole host. A host without ui:parent gets no UI.
    auto* parentWindow = const_cast<void*>(findFeature(features, LV2_UI__parent));
    if (parentWindow == nullptr)
        return nullptr;
    try
    {
        Lv2Editor::Host host;
        host.write = write;
        host.controller = controller;
        host.touch = static_cast<const LV2UI_Touch*>(findFeature(features, LV2_UI__touch));
        auto editor = std::make_unique<Lv2Editor>(host);
        *widget = editor->show(parentWindow);
        return editor.release();
    }
    catch (...)
    {
        return nullptr;
    }
}

void cleanup(LV2UI_Handle handle) noexcept
{
    delete static_cast<Lv2Editor*>(handle);
}

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t bufferSize, uint32_t format,
               const void* buffer) noexcept
{
    try
    {
        editorOf(handle).portEvent(port, bufferSize, format, buffer);
    }
    catch (...)
    {
        // The window shows the old value; the plug-in itself has the new one.
    }
}

int idle(LV2UI_Handle handle) noexcept
{
    try
    {
        return editorOf(handle).idle();
    }
    catch (...)
    {
        return 1;
    }
}

const LV2UI_Idle_Interface idleInterface{idle};

const void* extensionData(const char* uri) noexcept
{
    return std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &idleInterface : nullptr;
}

const LV2UI_Descriptor editorDescriptor{editorUri, instantiate, cleanup, portEvent, extensionData};
} // namespace
} // namespace corvath::lv2

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    return index == 0 ? &corvath::lv2::editorDescriptor : nullptr;
}
