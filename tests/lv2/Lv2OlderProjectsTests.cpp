// The plug-in under today's URI, for projects saved with the framework's LV2 client: its state
// string restores the values, patch messages set and report them, and what it saves restores.

#include "Lv2TestHost.h"
#include "lv2/Lv2PortLayout.h"
#include "lv2/OlderProjectsStateString.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <map>

using namespace corvath::lv2test;

namespace
{
// A state string as the framework's client wrote it into a project: the processor's blob with
// punch 40, speed 25, release 120, input -6 and output 3, in that client's own base-64 form.
juce::String olderProjectsFixture()
{
    // trim() drops surrounding whitespace such as a final newline, so the text compares equal to
    // what the encoder writes.
    return juce::File(CORVATH_TEST_FIXTURES)
        .getChildFile("older-projects-lv2-state-string.txt")
        .loadFileAsString()
        .trim();
}
// The values the fixture carries, in the order punch, speed, release, input, output that
// asReported also uses.
const Settings fixtureSettings{40.0f, 25.0f, 120.0f, -6.0f, 3.0f};

// The properties a host stores and hands back, as the state extension carries them.
struct StoredState
{
    // Keyed by URID; each entry holds the value's type URID and its bytes, kept in a std::string
    // so embedded zero bytes survive.
    std::map<LV2_URID, std::pair<uint32_t, std::string>> properties;

    // Stores a copy of the value's bytes; a second store under the same key replaces the first,
    // and the flags argument is ignored.
    static LV2_State_Status store(LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                                  uint32_t type, uint32_t)
    {
        static_cast<StoredState*>(handle)->properties[key] = {
            type, std::string(static_cast<const char*>(value), size)};
        return LV2_STATE_SUCCESS;
    }

    // Returns a pointer into the map's own string, valid only while this StoredState lives and
    // that key is not stored again; a missing key gives nullptr, which the empty-state restore
    // below expects to surface as LV2_STATE_ERR_NO_PROPERTY.
    static const void* retrieve(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                                uint32_t* flags)
    {
        auto& self = *static_cast<StoredState*>(handle);
        const auto found = self.properties.find(key);
        if (found == self.properties.end())
            return nullptr;
        *size = found->second.second.size();
        *type = found->second.first;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return found->second.second.data();
    }
};

// Copies the text with its terminating zero byte and counts it in the size, as an atom String
// carries it: "ab" becomes three bytes.
std::string withTerminator(const juce::String& text)
{
    return std::string(text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
}

/** The older-projects plug-in in a host with the features it has always required, ports connected. */
class OlderProjectsInstance
{
public:
    explicit OlderProjectsInstance(const LV2_Descriptor& d) : descriptor(d)
    {
        maximum = 256;
        // Announces a maximum block of 256 frames, matching the 256-frame blocks run() always
        // passes; the all-zero entry at index 1 ends the options list.
        options[0] = {LV2_OPTIONS_INSTANCE, 0,       map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
                      map(LV2_ATOM__Int),   &maximum};
        options[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        // If instantiate refuses these features, handle stays null, the rest of the set-up is
        // skipped and valid() reports false.
        const LV2_Feature* features[] = {&mapFeature, &optionsFeature, &boundedFeature, nullptr};
        handle = descriptor.instantiate(&descriptor, sampleRate, "/", features);
        if (handle == nullptr)
            return;
        // Port numbers used here: 0 and 1 audio in, 2 and 3 audio out, 4 patch messages in, 5
        // messages out, 6 latency, 7 free-wheeling, 8 enabled.
        input.setSize(2, 256);
        output.setSize(2, 256);
        for (int channel = 0; channel < 2; ++channel)
            descriptor.connect_port(handle, static_cast<uint32_t>(channel), input.getWritePointer(channel));
        connectOutputsTo({-1, -1});
        descriptor.connect_port(handle, 4, messagesIn.data());
        descriptor.connect_port(handle, 5, messagesOut.data());
        descriptor.connect_port(handle, 6, &latency);
        descriptor.connect_port(handle, 7, &freeWheeling);
        descriptor.connect_port(handle, 8, &enabled);
        // Null when the plug-in offers no state interface; valid() checks it before any restore or
        // save can use it.
        state = static_cast<const LV2_State_Interface*>(descriptor.extension_data(LV2_STATE__interface));
        // Leaves an empty sequence on the message input, so a run without send() sees no messages.
        clearMessages();
    }

    ~OlderProjectsInstance()
    {
        if (handle != nullptr)
            descriptor.cleanup(handle);
    }

    bool valid() const { return handle != nullptr && state != nullptr; }

    // No features and flags 0 are passed; the status goes straight back so tests can check
    // refusals.
    LV2_State_Status restore(StoredState& stored)
    {
        return state->restore(handle, &StoredState::retrieve, &stored, 0, nullptr);
    }

    StoredState save()
    {
        StoredState stored;
        // EXPECT rather than ASSERT because ASSERT cannot be used in a function returning a value;
        // a failed save still returns whatever was stored.
        EXPECT_EQ(state->save(handle, &StoredState::store, &stored, 0, nullptr), LV2_STATE_SUCCESS);
        return stored;
    }

    void send(LV2_URID messageType, const char* parameterId = nullptr,
              std::optional<float> value = std::nullopt)
    {
        sendAll({{messageType, parameterId, value}});
    }

    struct Message
    {
        LV2_URID type;
        const char* parameterId;
        std::optional<float> value;
    };

    /** Messages at the start of the next block, in this order. */
    void sendAll(const std::vector<Message>& messages)
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &map.feature);
        // Writes over the empty sequence clearMessages() left; the messages stay for exactly one
        // run(), which clears them afterwards.
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(messagesIn.data()), sizeof(messagesIn));
        LV2_Atom_Forge_Frame sequence, object;
        // Unit 0 means event times count frames; every event goes at frame 0, so all messages
        // apply at the start of the next block.
        lv2_atom_forge_sequence_head(&forge, &sequence, 0);
        for (const auto& message : messages)
        {
            lv2_atom_forge_frame_time(&forge, 0);
            lv2_atom_forge_object(&forge, &object, 0, message.type);
            if (message.parameterId != nullptr)
            {
                // The property is the plug-in URI, a colon and the parameter id, as in
                // "<uri>:punch"; a Get may leave out both property and value, and then every value
                // is reported.
                lv2_atom_forge_key(&forge, map(LV2_PATCH__property));
                lv2_atom_forge_urid(
                    &forge, map(juce::String(corvath::lv2::olderProjectsUri) + ":" + message.parameterId));
            }
            if (message.value)
            {
                lv2_atom_forge_key(&forge, map(LV2_PATCH__value));
                lv2_atom_forge_float(&forge, *message.value);
            }
            lv2_atom_forge_pop(&forge, &object);
        }
        lv2_atom_forge_pop(&forge, &sequence);
    }

    /** Gives each output the buffer of the input with that index, or its own (-1). */
    void connectOutputsTo(const std::array<int, 2>& outputBufferOf)
    {
        // For layout {1, 0}, output 0 writes into input 1's buffer and output 1 into input 0's; -1
        // keeps an output on its own buffer.
        for (size_t channel = 0; channel < 2; ++channel)
        {
            outputs[channel] = outputBufferOf[channel] < 0 ? output.getWritePointer(static_cast<int>(channel))
                                                           : input.getWritePointer(outputBufferOf[channel]);
            descriptor.connect_port(handle, static_cast<uint32_t>(2 + channel), outputs[channel]);
        }
    }

    // The enabled port reads 1 for processing and 0 for bypass.
    void setEnabled(bool on) { enabled = on ? 1.0f : 0.0f; }

    /** One block of the test signal; returns the values the plug-in reported on its out port. */
    std::map<std::string, float> run(const juce::AudioBuffer<float>& audio, int block)
    {
        // Copies samples block*256 to block*256+255 of the signal; an output that shares an
        // input's buffer is overwritten here before the plug-in runs.
        for (int channel = 0; channel < 2; ++channel)
            input.copyFrom(channel, 0, audio, channel, block * 256, 256);
        // The host gives the out port's capacity as the sequence's size before each run.
        messagesOut.fill(0);
        // The size field tells the plug-in how many body bytes it may write: 8192 minus the 8-byte
        // atom header, 8184.
        reinterpret_cast<LV2_Atom_Sequence*>(messagesOut.data())->atom.size =
            static_cast<uint32_t>(sizeof(messagesOut) - sizeof(LV2_Atom));
        descriptor.run(handle, 256);
        // When an output shares an input's buffer, its result is copied into output, so callers
        // always read the block from output.
        for (size_t channel = 0; channel < 2; ++channel)
            if (outputs[channel] != output.getWritePointer(static_cast<int>(channel)))
                output.copyFrom(static_cast<int>(channel), 0, outputs[channel], 256);
        // Clearing after the run makes each send() last for exactly one block.
        clearMessages();
        return reportedValues();
    }

    void activate() { descriptor.activate(handle); }
    juce::AudioBuffer<float> output;

private:
    void clearMessages()
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(messagesIn.data());
        sequence->atom.type = map(LV2_ATOM__Sequence);
        // A size of only the body header, unit and pad, means the sequence holds no events.
        sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
        sequence->body.unit = 0;
        sequence->body.pad = 0;
    }

    std::map<std::string, float> reportedValues()
    {
        std::map<std::string, float> reported;
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*>(messagesOut.data());
        // Only patch Set objects with both a property and a Float value are counted; anything else
        // on the out port is skipped.
        LV2_ATOM_SEQUENCE_FOREACH(sequence, event)
        {
            const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
            if (object->body.otype != map(LV2_PATCH__Set))
                continue;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get(object, map(LV2_PATCH__property), &property, map(LV2_PATCH__value), &value,
                                0);
            if (property == nullptr || value == nullptr || value->type != map(LV2_ATOM__Float))
                continue;
            const auto urid = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
            // Strips the plug-in URI and the colon, so "<uri>:release" is reported as "release"; a
            // value reported twice in one block keeps the later one.
            reported[map.uris[urid - 1].substr(std::strlen(corvath::lv2::olderProjectsUri) + 1)] =
                reinterpret_cast<const LV2_Atom_Float*>(value)->body;
        }
        return reported;
    }

public:
    UridMap map;

private:
    // Held by reference, so the descriptor must outlive the instance; olderProjectsDescriptor()
    // keeps its library loaded in a static.
    const LV2_Descriptor& descriptor;
    int32_t maximum = 256;
    LV2_Options_Option options[2]{};
    LV2_Feature mapFeature{LV2_URID__map, &map.feature};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, options};
    LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    LV2_Handle handle = nullptr;
    const LV2_State_Interface* state = nullptr;
    juce::AudioBuffer<float> input;
    std::array<float*, 2> outputs{};
    // Aligned to 8 bytes because atoms and sequence events are laid out on 64-bit boundaries.
    alignas(8) std::array<uint8_t, 8192> messagesIn{};
    alignas(8) std::array<uint8_t, 8192> messagesOut{};
    // Control ports the plug-in reads at each run; enabled starts at 1, processing.
    float latency = -1.0f, freeWheeling = 0.0f, enabled = 1.0f;
};

const LV2_Descriptor& olderProjectsDescriptor()
{
    // Loaded once, on first use, and kept for the whole test run, so every descriptor it hands out
    // stays valid.
    static const Lv2Library library{juce::File(CORVATH_LV2_LIBRARY)};
    const auto* descriptor = library.find(corvath::lv2::olderProjectsUri);
    EXPECT_NE(descriptor, nullptr);
    return *descriptor;
}

// Builds the one property a host would hand back: the state string under "<uri>:StateString",
// typed as an atom String.
StoredState stateWithString(UridMap& map, const std::string& text)
{
    StoredState stored;
    stored.properties[map(juce::String(corvath::lv2::olderProjectsUri) + ":StateString")] = {
        map(LV2_ATOM__String), text};
    return stored;
}

// The shape run() returns when all five values are reported, for comparing with a Settings.
std::map<std::string, float> asReported(const Settings& settings)
{
    return {{"punch", settings[0]},
            {"speed", settings[1]},
            {"release", settings[2]},
            {"input", settings[3]},
            {"output", settings[4]}};
}
} // namespace

// Decoding the fixture and encoding it again, both with the writer and with juce::MemoryBlock's
// own base-64 encoding, must give back the fixture text unchanged.
TEST(OlderProjectsStateString, TheFixtureIsWhatTheFrameworksEncoderWrites)
{
    const auto blob = corvath::lv2::readOlderProjectsStateString(
        olderProjectsFixture().toRawUTF8(), olderProjectsFixture().getNumBytesAsUTF8(), 1 << 20);
    ASSERT_TRUE(blob.has_value());
    EXPECT_EQ(blob->toBase64Encoding(), olderProjectsFixture());
    EXPECT_EQ(corvath::lv2::writeOlderProjectsStateString(*blob), olderProjectsFixture());
}

TEST(OlderProjectsStateString, RefusesTextOutsideItsGrammar)
{
    const auto fixture = olderProjectsFixture();
    const auto characters = fixture.fromFirstOccurrenceOf(".", false, false);
    // Each entry breaks one part of the fixture: no text, a prefix without separator or
    // characters, characters without prefix, a stray character before the prefix, a changed
    // prefix, one character too few or too many, '=' in place of 'A', a last character with bits
    // beyond the data, and a prefix too large for a 64-bit integer.
    const std::string refused[] = {
        "",
        "236",
        "236.",
        ".abc",
        "x236." + characters.toStdString(),
        "235." + characters.toStdString(),
        "236." + characters.dropLastCharacters(1).toStdString(),
        "236." + characters.toStdString() + "A",
        "236." + characters.replaceCharacter('A', '=').toStdString(),
        "236." + characters.dropLastCharacters(1).toStdString() + "+", // bits past the blob's end
        "99999999999999999999999." + characters.toStdString(),
    };
    // The streamed text names whichever entry was wrongly accepted.
    for (const auto& text : refused)
        EXPECT_FALSE(
            corvath::lv2::readOlderProjectsStateString(text.data(), text.size(), 1 << 20).has_value())
            << text;
}

TEST(Lv2OlderProjects, AnOldProjectsStateStringRestoresItsValues)
{
    OlderProjectsInstance plugin(olderProjectsDescriptor());
    ASSERT_TRUE(plugin.valid());
    // The string keeps its terminating zero, as a host passes an atom String.
    auto stored = stateWithString(plugin.map, withTerminator(olderProjectsFixture()));
    ASSERT_EQ(plugin.restore(stored), LV2_STATE_SUCCESS);
    // Restored before activate(), so these values are where the plug-in starts rather than targets
    // it moves toward.
    plugin.activate();

    const auto audio = makeTestSignal(2, 256 * 8);
    // The reference: the processor run directly with the fixture's values, in the same 256-sample
    // blocks.
    const auto expected = renderInProcess(audio, fixtureSettings, 256);
    juce::AudioBuffer<float> rendered(2, audio.getNumSamples());
    for (int block = 0; block < 8; ++block)
    {
        const auto reported = plugin.run(audio, block);
        // The host learns the restored values on the first run.
        if (block == 0)
            EXPECT_EQ(reported, asReported(fixtureSettings));
        else
            EXPECT_TRUE(reported.empty());
        for (int channel = 0; channel < 2; ++channel)
            rendered.copyFrom(channel, block * 256, plugin.output, channel, 0, 256);
    }
    // firstDifference compares bit patterns, so the plug-in must match the processor exactly.
    EXPECT_EQ(firstDifference(rendered, expected), "none");
}

TEST(Lv2OlderProjects, RefusesAnUnreadableStateAndKeepsItsValues)
{
    OlderProjectsInstance plugin(olderProjectsDescriptor());
    ASSERT_TRUE(plugin.valid());
    // A well-formed prefix and separator, followed by characters the reader refuses.
    auto garbage = stateWithString(plugin.map, "236.not-a-state-string");
    EXPECT_NE(plugin.restore(garbage), LV2_STATE_SUCCESS);
    StoredState empty;
    // With no StateString property at all, the restore reports a missing property rather than a
    // general error.
    EXPECT_EQ(plugin.restore(empty), LV2_STATE_ERR_NO_PROPERTY);
    plugin.activate();
    plugin.send(plugin.map(LV2_PATCH__Get));
    // Both refused restores left the defaults, which a Get without a property reports in full:
    // punch 0, speed 0, release 5, input 0, output 0.
    EXPECT_EQ(plugin.run(makeTestSignal(2, 256), 0), asReported({0.0f, 0.0f, 5.0f, 0.0f, 0.0f}));
}

TEST(Lv2OlderProjects, PatchMessagesSetAndReportValuesAndSavedStatesRestore)
{
    const auto audio = makeTestSignal(2, 256 * 2);
    std::string savedText;
    {
        OlderProjectsInstance plugin(olderProjectsDescriptor());
        ASSERT_TRUE(plugin.valid());
        plugin.activate();
        plugin.send(plugin.map(LV2_PATCH__Set), "punch", 70.0f);
        plugin.run(audio, 0);
        // Out of range: clamped as any host value is.
        plugin.send(plugin.map(LV2_PATCH__Set), "release", 1000.0f);
        // Release ends at 300, as the restored instance reports below.
        plugin.run(audio, 1);
        plugin.send(plugin.map(LV2_PATCH__Get), "punch");
        // A Get naming one property reports only that one.
        EXPECT_EQ(plugin.run(audio, 0), (std::map<std::string, float>{{"punch", 70.0f}}));

        const auto saved = plugin.save();
        ASSERT_EQ(saved.properties.size(), 1u);
        // The saved bytes go back exactly as stored, through stateWithString.
        savedText = saved.properties.begin()->second.second;
    }

    OlderProjectsInstance restored(olderProjectsDescriptor());
    ASSERT_TRUE(restored.valid());
    auto stored = stateWithString(restored.map, savedText);
    ASSERT_EQ(restored.restore(stored), LV2_STATE_SUCCESS);
    restored.activate();
    // Punch 70 and the clamped release of 300 survive the round trip; the other three stay at
    // their defaults.
    EXPECT_EQ(restored.run(audio, 0), asReported({70.0f, 0.0f, 300.0f, 0.0f, 0.0f}));
}

// The same gate as every other restore: a state string that decodes into a blob the gate refuses
// is reported to the host as an error, and nothing changes.
TEST(Lv2OlderProjects, ReportsEveryStateTheGateRefusesAsAnError)
{
    // Encodes raw bytes as a state string, so a row can hold text that decodes cleanly into a blob
    // the gate then refuses.
    auto blobOf = [](const std::string& bytes)
    { return corvath::lv2::writeOlderProjectsStateString(juce::MemoryBlock(bytes.data(), bytes.size())); };
    // Lengths are given explicitly because the bytes contain zeros that would end a C string: 13,
    // 13 and 22 bytes.
    const std::pair<const char*, juce::String> rows[] = {
        {"an empty blob", "0."},
        {"nine zero bytes (twelve characters of six bits)", "9." + juce::String::repeatedString(".", 12)},
        {"another magic", blobOf(std::string("XYZ!\x05\0\0\0<a/>\0", 13))},
        {"a length of zero", blobOf(std::string("VC2!\0\0\0\0<PARAMETERS/>\0", 22))},
        {"another root", blobOf(std::string("VC2!\x05\0\0\0<a/>\0", 13))},
    };
    const auto audio = makeTestSignal(2, 256);
    for (const auto& [what, text] : rows)
    {
        SCOPED_TRACE(what);
        OlderProjectsInstance plugin(olderProjectsDescriptor());
        ASSERT_TRUE(plugin.valid());
        plugin.activate();
        // Punch is moved off its default first, so the check below shows a refused restore keeps
        // 70 instead of falling back to defaults.
        plugin.send(plugin.map(LV2_PATCH__Set), "punch", 70.0f);
        plugin.run(audio, 0);

        auto stored = stateWithString(plugin.map, withTerminator(text));
        // Every row, whichever stage refuses it, comes back as the same general error.
        EXPECT_EQ(plugin.restore(stored), LV2_STATE_ERR_UNKNOWN);
        plugin.send(plugin.map(LV2_PATCH__Get));
        EXPECT_EQ(plugin.run(audio, 0), asReported({70.0f, 0.0f, 5.0f, 0.0f, 0.0f}));
    }
}

// Patch messages at the first run() after activate() set where the plug-in starts, as values
// restored before activating do: nothing has been processed yet to glide from.
TEST(Lv2OlderProjects, FirstPatchMessagesAreTheStartingValues)
{
    OlderProjectsInstance plugin(olderProjectsDescriptor());
    ASSERT_TRUE(plugin.valid());
    plugin.activate();
    const char* ids[] = {"punch", "speed", "release", "input", "output"};
    // One Set per parameter, all delivered in the first block after activate().
    std::vector<OlderProjectsInstance::Message> messages;
    for (size_t index = 0; index < fixtureSettings.size(); ++index)
        messages.push_back({plugin.map(LV2_PATCH__Set), ids[index], fixtureSettings[index]});
    plugin.sendAll(messages);

    const auto audio = makeTestSignal(2, 256 * 4);
    juce::AudioBuffer<float> rendered(2, audio.getNumSamples());
    for (int block = 0; block < 4; ++block)
    {
        plugin.run(audio, block);
        for (int channel = 0; channel < 2; ++channel)
            rendered.copyFrom(channel, block * 256, plugin.output, channel, 0, 256);
    }
    // Matching a render that began at those values shows no block moving away from the defaults.
    EXPECT_EQ(firstDifference(rendered, renderInProcess(audio, fixtureSettings, 256)), "none");
}

// A host may give either output the buffer of either input, in processing and in its bypass.
TEST(Lv2OlderProjects, AnyOutputOnAnyInputsBufferSoundsTheSameProcessedAndBypassed)
{
    // Both on their own buffers, straight, crossed, and each output alone on one input's buffer
    // with the other on its own.
    const std::array<int, 2> layouts[] = {{-1, -1}, {0, 1}, {1, 0}, {1, -1}, {-1, 0}, {0, -1}, {-1, 1}};
    const auto audio = makeTestSignal(2, 256 * 4);
    for (const bool bypassed : {false, true})
        for (const auto& layout : layouts)
        {
            SCOPED_TRACE(juce::String(bypassed ? "bypassed" : "processed") + ", outputs on buffers " +
                         juce::String(layout[0]) + ", " + juce::String(layout[1]) + " (-1: their own)");
            OlderProjectsInstance plugin(olderProjectsDescriptor());
            ASSERT_TRUE(plugin.valid());
            auto stored = stateWithString(plugin.map, withTerminator(olderProjectsFixture()));
            ASSERT_EQ(plugin.restore(stored), LV2_STATE_SUCCESS);
            // Rewired after restore and before activate(), as a host may reconnect ports at any
            // time before running.
            plugin.connectOutputsTo(layout);
            plugin.setEnabled(!bypassed);
            plugin.activate();

            juce::AudioBuffer<float> rendered(2, audio.getNumSamples());
            for (int block = 0; block < 4; ++block)
            {
                plugin.run(audio, block);
                for (int channel = 0; channel < 2; ++channel)
                    rendered.copyFrom(channel, block * 256, plugin.output, channel, 0, 256);
            }
            // Bypassed output must equal the input bit for bit, whatever buffer it shares.
            EXPECT_EQ(
                firstDifference(rendered, bypassed ? audio : renderInProcess(audio, fixtureSettings, 256)),
                "none");
        }
}
