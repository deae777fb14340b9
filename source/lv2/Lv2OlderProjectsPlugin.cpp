/*
 * Connects the host's atom ports and state interface to the shared processor runner. Each run()
 * reads patch:Set and patch:Get objects from the input sequence, writes patch:Set replies for the
 * pending parameters into the output sequence, then processes or passes the audio through
 * depending on the enabled port. Parameters are matched by URIDs mapped once at construction, and
 * replies read values through atomic pointers cached at the same time. save() copies the live
 * values into the parameter tree before serialising. restore(), which runs on another thread, only
 * raises an atomic flag, so the next run() announces every value.
 */
#include "lv2/Lv2OlderProjectsPlugin.h"

#include "Parameters.h"
#include "state/StateBlob.h"

#include "lv2/Lv2HostFeatures.h"
#include "lv2/Lv2PortLayout.h"
#include "lv2/OlderProjectsStateString.h"

#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

#include <cmath>
#include <cstring>

namespace corvath::lv2
{
namespace
{
// One bit per parameter, bit i for ParameterIndex i; with 5 parameters this is (1 << 5) - 1 = 31,
// binary 11111. The shift stays within uint32_t only while numParameters is below 32.
constexpr uint32_t allParameters = (1u << numParameters) - 1;

LV2_URID mapUri(const LV2_URID_Map& map, const char* uri)
{
    return map.map(map.handle, uri);
}
} // namespace

// Maps every URI here, at instantiation, so the audio thread compares plain integers. Parameter
// URIs are olderProjectsUri, a colon and the definition's id, stored in parameterDefinitions()
// order, so a position in parameters is also a ParameterIndex.
Lv2OlderProjectsPlugin::Urids::Urids(const LV2_URID_Map& map)
    : atomFloat(mapUri(map, LV2_ATOM__Float)), atomDouble(mapUri(map, LV2_ATOM__Double)),
      atomInt(mapUri(map, LV2_ATOM__Int)), atomLong(mapUri(map, LV2_ATOM__Long)),
      atomBool(mapUri(map, LV2_ATOM__Bool)), atomUrid(mapUri(map, LV2_ATOM__URID)),
      atomString(mapUri(map, LV2_ATOM__String)), atomObject(mapUri(map, LV2_ATOM__Object)),
      atomBlank(mapUri(map, LV2_ATOM__Blank)), patchSet(mapUri(map, LV2_PATCH__Set)),
      patchGet(mapUri(map, LV2_PATCH__Get)), patchProperty(mapUri(map, LV2_PATCH__property)),
      patchValue(mapUri(map, LV2_PATCH__value)),
      stateString(mapUri(map, (juce::String(olderProjectsUri) + ":StateString").toRawUTF8())),
      program(mapUri(map, (juce::String(olderProjectsUri) + ":Program").toRawUTF8())), parameters{}
{
    for (size_t index = 0; index < parameters.size(); ++index)
        parameters[index] = mapUri(
            map, (juce::String(olderProjectsUri) + ":" + parameterDefinitions()[index].id).toRawUTF8());
}

// The constructor needs the map by reference, so the lookup has to succeed first; without it the
// host gets null rather than an instance.
std::unique_ptr<Lv2OlderProjectsPlugin> Lv2OlderProjectsPlugin::create(double sampleRate,
                                                                       const LV2_Feature* const* features)
{
    const auto* map = static_cast<const LV2_URID_Map*>(findFeature(features, LV2_URID__map));
    if (map == nullptr)
        return nullptr;
    return std::make_unique<Lv2OlderProjectsPlugin>(sampleRate, features, *map);
}

// The runner is always built with two channels. The forge keeps the map pointer, and
// lv2_atom_forge_init takes a non-const one, hence the cast. Each parameter's atomic is found by
// id once, so writeReplies() does no lookup by name.
Lv2OlderProjectsPlugin::Lv2OlderProjectsPlugin(double sampleRate, const LV2_Feature* const* features,
                                               const LV2_URID_Map& map)
    : runner(2, sampleRate, features), urids(map)
{
    lv2_atom_forge_init(&forge, const_cast<LV2_URID_Map*>(&map));
    for (size_t index = 0; index < parameterValues.size(); ++index)
        parameterValues[index] =
            runner.getProcessor().parameters.getRawParameterValue(parameterDefinitions()[index].id);
}

void Lv2OlderProjectsPlugin::connectPort(uint32_t port, void* data) noexcept
{
    using namespace olderProjectsPort;
    switch (port)
    {
        case audioIn1:
        case audioIn2:
            // Subtracting the first port of each direction gives channel 0 or 1, as long as the
            // two ports of a pair are numbered consecutively.
            runner.connectAudioInput(static_cast<int>(port - audioIn1), static_cast<const float*>(data));
            break;
        case audioOut1:
        case audioOut2:
            runner.connectAudioOutput(static_cast<int>(port - audioOut1), static_cast<float*>(data));
            break;
        case eventsIn:
            messagesIn = static_cast<const LV2_Atom_Sequence*>(data);
            break;
        case eventsOut:
            messagesOut = static_cast<LV2_Atom_Sequence*>(data);
            break;
        case latency:
            latencyOut = static_cast<float*>(data);
            break;
        case enabled:
            enabledIn = static_cast<const float*>(data);
            break;
        default:
            // freeWheeling: offline bounces sound the same as playback, so it changes nothing.
            break;
    }
}

void Lv2OlderProjectsPlugin::activate()
{
    runner.prepare();
}

// Messages are read before replies are written, so a patch:Get in this block is answered in the
// same block.
void Lv2OlderProjectsPlugin::run(uint32_t numFrames) noexcept
{
    readMessages();
    // exchange() reads and clears the flag in one step, so a restore that lands after it stays set
    // for the next run instead of being lost.
    if (restoredSinceLastRun.exchange(false, std::memory_order_acq_rel))
        pendingReplies = allParameters;
    writeReplies();
    if (latencyOut != nullptr)
        *latencyOut = 0.0f;

    // The negated comparison counts 0.5, anything below it and NaN as disabled; with no enabled
    // port connected the plug-in always processes.
    if (enabledIn != nullptr && !(*enabledIn > 0.5f))
        runner.passThrough(numFrames);
    else
        runner.process(numFrames);
}

void Lv2OlderProjectsPlugin::readMessages() noexcept
{
    if (messagesIn == nullptr)
        return;
    // Only object and blank events can carry patch messages; events of any other type are skipped.
    LV2_ATOM_SEQUENCE_FOREACH(messagesIn, event)
    {
        if (event->body.type == urids.atomObject || event->body.type == urids.atomBlank)
            readMessage(*reinterpret_cast<const LV2_Atom_Object*>(&event->body));
    }
}

void Lv2OlderProjectsPlugin::readMessage(const LV2_Atom_Object& message) noexcept
{
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    // lv2_atom_object_get leaves a pointer null when its key is absent, which the checks below
    // rely on.
    lv2_atom_object_get(&message, urids.patchProperty, &property, urids.patchValue, &value, 0);

    // A patch:Get only marks bits; the answer is written later by writeReplies() in this same run.
    if (message.body.otype == urids.patchGet)
    {
        // Without a property the host asks for all of them.
        if (property == nullptr)
            pendingReplies = allParameters;
        else if (const auto index = parameterOf(property))
            pendingReplies |= 1u << *index;
        return;
    }
    if (message.body.otype != urids.patchSet)
        return;

    const auto index = parameterOf(property);
    const auto number = numberIn(value);
    // A patch:Set is dropped silently unless it names a known parameter and carries a number; it
    // marks no reply.
    if (index && number)
        runner.getProcessor().setParameterFromAudioThread(static_cast<ParameterIndex>(*index), *number);
}

std::optional<size_t> Lv2OlderProjectsPlugin::parameterOf(const LV2_Atom* property) const noexcept
{
    // The size check keeps the body read below inside the atom.
    if (property == nullptr || property->type != urids.atomUrid || property->size < sizeof(LV2_URID))
        return std::nullopt;
    const auto urid = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
    for (size_t index = 0; index < urids.parameters.size(); ++index)
        if (urids.parameters[index] == urid)
            return index;
    return std::nullopt;
}

std::optional<float> Lv2OlderProjectsPlugin::numberIn(const LV2_Atom* value) const noexcept
{
    if (value == nullptr)
        return std::nullopt;
    // The body starts right after the atom header. memcpy reads it with no assumption about its
    // alignment; the size check in read guards its length.
    const void* body = value + 1;
    const auto read = [&](auto sample) -> std::optional<float>
    {
        if (value->size < sizeof(sample))
            return std::nullopt;
        std::memcpy(&sample, body, sizeof(sample));
        return static_cast<float>(sample);
    };
    if (value->type == urids.atomFloat)
        return read(float{});
    if (value->type == urids.atomDouble)
        return read(double{});
    // Bool shares the int32 layout, so true arrives as 1.0f; a Long of 3 becomes 3.0f and a Double
    // of 0.25 becomes 0.25f.
    if (value->type == urids.atomInt || value->type == urids.atomBool)
        return read(int32_t{});
    if (value->type == urids.atomLong)
        return read(int64_t{});
    return std::nullopt;
}

// Writes a sequence of timestamp-0 patch:Set objects, one per pending bit, in parameter order,
// into the host's buffer.
void Lv2OlderProjectsPlugin::writeReplies() noexcept
{
    if (messagesOut == nullptr)
        return;
    // The host gives the port's capacity in the sequence's size; nothing written means an empty one.
    const auto capacity = messagesOut->atom.size;
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(messagesOut), capacity);
    LV2_Atom_Forge_Frame sequence;
    if (lv2_atom_forge_sequence_head(&forge, &sequence, 0) == 0)
        return;

    // A bit is cleared only after its whole message fits; the first message that does not fit
    // stops the loop, leaving it and every later bit for the next run.
    for (size_t index = 0; index < numParameters; ++index)
    {
        if ((pendingReplies & 1u << index) == 0)
            continue;
        LV2_Atom_Forge_Frame object;
        // A message that does not fit stays pending for the next run.
        if (lv2_atom_forge_frame_time(&forge, 0) == 0 ||
            lv2_atom_forge_object(&forge, &object, 0, urids.patchSet) == 0)
            break;
        lv2_atom_forge_key(&forge, urids.patchProperty);
        lv2_atom_forge_urid(&forge, urids.parameters[index]);
        lv2_atom_forge_key(&forge, urids.patchValue);
        const bool written =
            lv2_atom_forge_float(&forge, parameterValues[index]->load(std::memory_order_relaxed)) != 0;
        // The object frame is closed even when the value failed, before the loop stops.
        lv2_atom_forge_pop(&forge, &object);
        if (!written)
            break;
        pendingReplies &= ~(1u << index);
    }
    // Closing the sequence frame writes its final size back over the capacity the host put there.
    lv2_atom_forge_pop(&forge, &sequence);
}

// Runs in save(), off the audio thread; a parameter without a matching child in the tree is
// skipped.
void Lv2OlderProjectsPlugin::copyParameterValuesIntoTree()
{
    // Values from patch messages went to the parameters without telling the parameter tree; the
    // saved state is written from the tree.
    auto& processor = runner.getProcessor();
    for (const auto& definition : parameterDefinitions())
    {
        auto child = processor.parameters.state.getChildWithProperty(parameterIdAttribute, definition.id);
        if (child.isValid())
            child.setProperty(parameterValueAttribute,
                              processor.parameters.getRawParameterValue(definition.id)->load(), nullptr);
    }
}

// The copy has to come first: getStateInformation() writes from the tree, which would otherwise
// hold values from before any patch messages.
LV2_State_Status Lv2OlderProjectsPlugin::save(LV2_State_Store_Function store, LV2_State_Handle handle)
{
    copyParameterValuesIntoTree();
    juce::MemoryBlock blob;
    runner.getProcessor().getStateInformation(blob);
    const auto text = writeOlderProjectsStateString(blob);
    // The stored size counts the terminating null, as the +1 adds it.
    return store(handle, urids.stateString, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, urids.atomString,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Lv2OlderProjectsPlugin::restore(LV2_State_Retrieve_Function retrieve,
                                                 LV2_State_Handle handle)
{
    size_t size = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    // A preset of the framework's client that names its one program: there is nothing to change.
    if (retrieve(handle, urids.program, &size, &type, &flags) != nullptr)
        return LV2_STATE_SUCCESS;

    const auto* data = retrieve(handle, urids.stateString, &size, &type, &flags);
    if (data == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;
    if (type != urids.atomString)
        return LV2_STATE_ERR_BAD_TYPE;

    // Decoding is capped at largestStateBlobBytes.
    const auto blob =
        readOlderProjectsStateString(static_cast<const char*>(data), size, largestStateBlobBytes);
    if (!blob)
        return LV2_STATE_ERR_UNKNOWN;
    // A failed decode or apply returns before the flag is set, so no replies go out for it.
    if (!runner.getProcessor().applyState(blob->getData(), blob->getSize()))
        return LV2_STATE_ERR_UNKNOWN;
    // The release store pairs with the acquire-release exchange in run().
    restoredSinceLastRun.store(true, std::memory_order_release);
    return LV2_STATE_SUCCESS;
}
} // namespace corvath::lv2
