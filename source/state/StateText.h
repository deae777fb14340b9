#pragma once

#include <JuceHeader.h>

#include <string_view>

namespace corvath
{
/**
    The limits on a saved state's text. Each lies far beyond what the plug-in writes (a root, five
    children, two attributes each, 222 bytes) and leaves room for what a restore keeps and writes
    again: children and attributes of other versions or other programs. Past them the text is
    refused before any XML reader sees it, so no host stalls or runs out of stack on it.

    The limits hold for the text as given and for what the plug-in would write after restoring it:
    the parameter nodes and values a restore adds, each parameter's value rewritten as a number,
    and every character as the framework's XML writer escapes it. So whatever is accepted saves
    into a text that is accepted again.
*/
struct StateTextLimits
{
    /** Elements inside each other, the root included. The plug-in writes 2. */
    static constexpr int maximumDepth = 8;
    /** Attributes on one element. The plug-in writes at most 2. */
    static constexpr int maximumAttributes = 64;
    /** Elements in the whole document. The plug-in writes 6. */
    static constexpr int maximumElements = 4096;
    /** Bytes of text. The plug-in writes a few hundred. */
    static constexpr size_t maximumBytes = 1u << 20;
};

/**
    Checks a saved state's text against the grammar the plug-in writes, with room for what a
    restore keeps, before the framework's XML reader sees it. Returns an empty string when the
    text is acceptable, otherwise why not, in words a person can act on.

    Accepted: strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF) holding only
    characters XML allows; an optional XML declaration at the very start; white space and comments;
    exactly one root element; elements and attributes named as the plug-in names them (an ASCII
    letter or "_", then letters, digits and "_.-"; a colon anywhere is refused), each attribute
    once and quoted; text; the five predefined entity references and complete numeric character
    references to characters XML allows; everything within StateTextLimits, as given and as the
    plug-in would write it again. Refused: a document type or any other declaration, processing
    instructions, CDATA, and everything else. One pass over the bytes, in time linear in their
    number, without recursion.
*/
juce::String findStateTextFault(std::string_view text);
} // namespace corvath
