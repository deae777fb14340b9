/*
 * Turns a HostDescription into a JSON tree and then into text. One helper per struct builds a
 * DynamicObject, and toJson nests the component and parameter lists through arrayToJson, keeping
 * their order. Each four-character code becomes an object with its characters, its number and
 * padded hex. describePluginAsJson makes a processor with createPluginFilter, describes it,
 * serialises the result and deletes the processor when it returns.
 */
#include "description/PluginDescriptionJson.h"

#include <memory>

namespace corvath
{
namespace
{
// Reads the bytes from most significant to least, so 0x41424344 gives "ABCD".
juce::String fourCharText(uint32_t code)
{
    juce::String text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += static_cast<char>((code >> shift) & 0xffu);
    return text;
}

// Widening to int64 keeps codes of 0x80000000 and above non-negative, so 0xFFFFFFFF prints as
// "0xffffffff" rather than a sign-extended value; the padding gives 0x1F as "0x0000001f".
juce::String hexText(uint32_t value)
{
    return "0x" + juce::String::toHexString(static_cast<juce::int64>(value)).paddedLeft('0', 8);
}

juce::var stemToJson(const StemFormat& stem)
{
    // Releasing into the returned var hands ownership to the var's reference count, so nothing is
    // deleted twice; every builder below does the same.
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty("name", stem.name);
    object->setProperty("value", stem.value);
    object->setProperty("hex", hexText(static_cast<uint32_t>(stem.value)));
    return object.release();
}

juce::var codeToJson(uint32_t code)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty("text", fourCharText(code));
    // Stored as int64 so codes above 0x7fffffff stay positive in the JSON number.
    object->setProperty("value", static_cast<juce::int64>(code));
    object->setProperty("hex", hexText(code));
    return object.release();
}

juce::var componentToJson(const ComponentDescription& component)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty("inputStemFormat", stemToJson(component.input));
    object->setProperty("outputStemFormat", stemToJson(component.output));
    object->setProperty("manufacturerId", codeToJson(component.manufacturerId));
    object->setProperty("productId", codeToJson(component.productId));
    // The signed ID is reinterpreted as unsigned so its bit pattern reads as four characters like
    // the other codes.
    object->setProperty("nativePluginId", codeToJson(static_cast<uint32_t>(component.nativePluginId)));
    object->setProperty("audioSuitePluginId",
                        component.audioSuitePluginId.has_value()
                            ? codeToJson(static_cast<uint32_t>(*component.audioSuitePluginId))
                            : juce::var());
    object->setProperty("canBypass", component.canBypass);
    object->setProperty("multiMono", component.supportsMultiMono);
    object->setProperty("observesTransportState", component.observesTransportState);
    object->setProperty("midiInput", component.hasMidiInput);
    object->setProperty("midiOutput", component.hasMidiOutput);
    object->setProperty("sideChainInput", component.hasSideChainInput);
    object->setProperty("auxOutputStems", component.numAuxOutputStems);
    object->setProperty("meters", component.numMeters);
    object->setProperty("latencySamples", component.latencySamples);
    return object.release();
}

juce::var parameterToJson(const HostParameterDescription& parameter)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty("id", parameter.id);
    object->setProperty("name", parameter.name);
    object->setProperty("shortName", parameter.shortName);
    object->setProperty("default", parameter.defaultValue);
    object->setProperty("steps", parameter.numSteps);
    object->setProperty("type", parameter.isDiscrete ? "discrete" : "continuous");
    object->setProperty("automatable", parameter.isAutomatable);
    return object.release();
}

template <typename Item, typename Convert>
juce::var arrayToJson(const std::vector<Item>& items, Convert convert)
{
    juce::Array<juce::var> array;
    for (const auto& item : items)
        array.add(convert(item));
    return array;
}
} // namespace

juce::var toJson(const HostDescription& description)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty("effectNames", description.effectNames);
    object->setProperty("effectIdentifier", description.effectIdentifier);
    object->setProperty("manufacturer", description.manufacturer);
    object->setProperty("packageNames", description.packageNames);
    object->setProperty("version", description.versionString);
    // Only the version code and the category are given as bare hex; neither gets a character form.
    object->setProperty("versionCode", hexText(static_cast<uint32_t>(description.versionCode)));
    object->setProperty("category", hexText(description.category));
    object->setProperty("ownEditor", description.hasOwnEditor);
    object->setProperty("pageTableFile", description.pageTableFile);
    object->setProperty("components", arrayToJson(description.components, componentToJson));
    object->setProperty("parameters", arrayToJson(description.parameters, parameterToJson));
    object->setProperty("stateChunkId", codeToJson(description.stateChunkId));
    return object.release();
}

juce::String describePluginAsJson()
{
    // The client describes the bundle with a short-lived processor of its own.
    const std::unique_ptr<juce::AudioProcessor> processor{createPluginFilter()};
    // The unique_ptr deletes the processor after the text is built, including when describing
    // throws.
    return juce::JSON::toString(toJson(describeForHost(*processor)));
}
} // namespace corvath
