/*
 * Builds saved-state texts that an XML reader must refuse, each paired with the words its refusal
 * must contain. Each text wraps its hostile part around an ordinary parameter element: a document
 * type with entities, very deep or very wide trees, too much text, cut-off or forbidden character
 * references, processing instructions, CDATA, malformed UTF-8, repeated attributes, and names with
 * colons. The last four texts stay within the limits as written and cross them only as they would
 * be rewritten after a restore.
 */
#pragma once

#include <string>
#include <vector>

// Saved-state texts built to hang, crash or mislead an XML reader, each with the words its refusal
// must hold. Shared by the plug-in's state tests and the renderer's preset tests, which must refuse
// exactly the same texts.
namespace corvath::test
{
// Pairs one hostile text with the words its refusal must hold, plus a description for test traces.
struct HostileStateText
{
    std::string what;
    std::string text;
    // This is matched as a fragment of the refusal message, not as the whole message.
    std::string reason;
};

// Concatenates piece the given number of times, reserving the final size first so that 300,000
// repeats do not reallocate along the way.
inline std::string repeated(const std::string& piece, int times)
{
    std::string result;
    result.reserve(piece.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i)
        result += piece;
    return result;
}

inline std::vector<HostileStateText> hostileStateTexts()
{
    // Most texts open with this declaration; the first entry and the "without a declaration" entry
    // leave it out on purpose.
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    // An ordinary parameter element kept in most texts, so each text holds a usable value besides
    // its hostile part.
    const std::string punch = "<PARAM id=\"punch\" value=\"50.0\"/>";
    // All four document-type entries share this reason, so the refusal comes before any entity is
    // expanded.
    const std::string doctype = "declares a document type";
    // Several entries are sized against the limits their reasons name. Opening 30,000 or 200,000
    // elements exceeds a depth of 8, and 5,000 elements exceed 4096. 1 << 20 = 1,048,576 spaces
    // plus markup exceed one MiB. The last four stay within the limits as written. Escaped at four
    // bytes each, 300,000 '>' become 1,200,000 bytes. At ten bytes each, 110,000 characters become
    // 1,100,000 bytes. The 4,094 empty children plus the 5 a restore adds make 4,099 elements.
    return {
        {"an entity that rebuilds a processing instruction",
         "<!DOCTYPE PARAMETERS [<!ENTITY e \"<A>&#60;?p?>x</A>\">]><PARAMETERS>&e;" + punch + "</PARAMETERS>",
         doctype},
        {"a self-referencing entity",
         declaration + "<!DOCTYPE PARAMETERS [<!ENTITY x \"&&x;\">]><PARAMETERS>&x;" + punch +
             "</PARAMETERS>",
         doctype},
        {"entities that expand exponentially",
         declaration +
             "<!DOCTYPE PARAMETERS [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
             "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
             "<PARAMETERS>&d;" +
             punch + "</PARAMETERS>",
         doctype},
        {"an external entity",
         declaration + "<!DOCTYPE PARAMETERS [<!ENTITY f SYSTEM \"file:///etc/hostname\">]><PARAMETERS>&f;" +
             punch + "</PARAMETERS>",
         doctype},
        {"30,000 nested elements",
         declaration + "<PARAMETERS>" + repeated("<A>", 30000) + repeated("</A>", 30000) + "</PARAMETERS>",
         "more than 8 deep"},
        {"200,000 nested elements never closed", declaration + "<PARAMETERS>" + repeated("<A>", 200000),
         "more than 8 deep"},
        {"40,000 attributes on one element",
         declaration + "<PARAMETERS>" + "<PARAM id=\"punch\" value=\"50.0\"" +
             []
             {
                 // Builds 40,000 empty attributes named a0, a1 and onward, so no name repeats and
                 // only the attribute count can cause the refusal.
                 std::string attributes;
                 for (int i = 0; i < 40000; ++i)
                     attributes += " a" + std::to_string(i) + "=\"\"";
                 return attributes;
             }() +
             "/></PARAMETERS>",
         "more than 64 attributes"},
        {"5,000 elements", declaration + "<PARAMETERS>" + repeated("<X/>", 5000) + punch + "</PARAMETERS>",
         "more than 4096 elements"},
        {"more than a mebibyte of text",
         declaration + "<PARAMETERS>" + punch + std::string(1 << 20, ' ') + "</PARAMETERS>", "MiB"},
        {"a character reference cut off in an attribute",
         declaration + "<PARAMETERS><PARAM id=\"punch\" value=\"&#x", "ends inside a character reference"},
        {"a character reference cut off in text", declaration + "<PARAMETERS>" + punch + "&#x",
         "ends inside a character reference"},
        {"a reference to the zero character",
         declaration + "<PARAMETERS><PARAM id=\"punch\" value=\"5&#0;\"/></PARAMETERS>",
         "a character XML does not allow"},
        {"a reference to an undeclared entity", declaration + "<PARAMETERS>&bogus;" + punch + "</PARAMETERS>",
         "an entity other than the five XML predefines"},
        {"a processing instruction before the root, without a declaration",
         "<?zz?><PARAMETERS>" + punch + "</PARAMETERS>", "processing instruction"},
        {"a processing instruction followed by text",
         declaration + "<PARAMETERS><PARAM id=\"punch\" value=\"50.0\"><?p?>x</PARAM></PARAMETERS>",
         "processing instruction"},
        {"an overlong '<'",
         declaration + "<PARAMETERS>\xc0\xbcPARAM id=\"punch\" value=\"50.0\"/></PARAMETERS>",
         "not valid UTF-8"},
        {"an encoded surrogate", declaration + "<PARAMETERS>\xed\xa0\x80" + punch + "</PARAMETERS>",
         "not valid UTF-8"},
        {"a CDATA section", declaration + "<PARAMETERS><![CDATA[x]]>" + punch + "</PARAMETERS>", "CDATA"},
        {"a repeated attribute",
         declaration + "<PARAMETERS><PARAM id=\"punch\" value=\"50.0\" value=\"0.0\"/></PARAMETERS>",
         "repeats its attribute \"value\""},
        // The framework's tree reader takes "base64:" attributes as binary data and allocates the
        // bytes their text announces: a negative count threw out of the restore.
        {"a binary attribute on a parameter",
         declaration + "<PARAMETERS><PARAM id=\"punch\" base64:x=\"-1.\" value=\"50.0\"/></PARAMETERS>",
         "\"base64:x\" with a colon"},
        {"a binary attribute of half a gigabyte on the root",
         declaration + "<PARAMETERS base64:a=\"500000000.\">" + punch + "</PARAMETERS>", "with a colon"},
        {"a binary attribute of half a gigabyte on an unknown child",
         declaration + "<PARAMETERS><X base64:a=\"500000000.\"/>" + punch + "</PARAMETERS>", "with a colon"},
        {"a binary twin of a parameter's value",
         declaration + "<PARAMETERS><PARAM id=\"punch\" base64:value=\"2.MA\" value=\"50.0\"/></PARAMETERS>",
         "with a colon"},
        {"an element with a namespace prefix",
         declaration + "<PARAMETERS><x:PARAM/>" + punch + "</PARAMETERS>", "\"x:PARAM\" with a colon"},
        {"a name that starts with a colon", declaration + "<PARAMETERS :a=\"1\">" + punch + "</PARAMETERS>",
         "with a colon"},
        // Within the limits as given, past them as the plug-in would save it after restoring.
        {"a value that the writer escapes to four times its size",
         declaration + "<PARAMETERS note=\"" + repeated(">", 300000) + "\">" + punch + "</PARAMETERS>",
         "MiB"},
        {"a value of characters the writer writes as ten-byte references",
         declaration + "<PARAMETERS note=\"" + repeated("\xf4\x8f\xbf\xbf", 110000) + "\">" + punch +
             "</PARAMETERS>",
         "MiB"},
        {"elements that a restore's added parameters take past the limit",
         declaration + "<PARAMETERS>" + repeated("<X/>", 4094) + "</PARAMETERS>",
         "more than 4096 elements once a restore adds the 5"},
        {"a parameter without a value, one attribute short of the limit",
         declaration + "<PARAMETERS><PARAM id=\"punch\"" +
             []
             {
                 // The id plus these 63 attributes make 64, exactly at the limit; the value a
                 // restore adds makes 65.
                 std::string attributes;
                 for (int i = 0; i < 63; ++i)
                     attributes += " a" + std::to_string(i) + "=\"\"";
                 return attributes;
             }() +
             "/></PARAMETERS>",
         "more than 64 attributes once a restore gives it a \"value\""},
    };
}
} // namespace corvath::test
