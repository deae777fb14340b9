#pragma once

#include <JuceHeader.h>

// What the editor's tests share: how they find the controls and wait for posted messages.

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

/** A knob's editable text box, or nullptr when it has none. */
inline juce::Label* textBoxOf(juce::Component& knob)
{
    for (auto* child : knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return label;
    return nullptr;
}

/** Runs the message loop until done() holds, so that posted messages (the text editor's
    Return and Escape, parameter changes made on other threads) are delivered. */
template <typename Condition> bool runMessagesUntil(Condition done, int timeoutMs = 2000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}
