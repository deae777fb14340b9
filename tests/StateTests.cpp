/*
 * Checks how the processor saves its five parameters to a state blob and restores them, and how a
 * text gate in front of the framework's XML reader refuses unusable or oversized text. As the
 * helpers build it, a blob is a four-byte magic, a 32-bit length field, the UTF-8 XML text and a
 * closing zero byte. Most tests set values through the parameters, save and restore through
 * getStateInformation and setStateInformation, then compare values, saved bytes and host
 * notification counts. Others call readStateBlob or findStateTextFault directly to probe refusals
 * and limits, some on a small-stack thread or beside a running audio thread.
 */
#include "HostileStateBlobs.h"
#include "PluginProcessor.h"
#include "SanitizerBuild.h"
#include "state/StateBlob.h"
#include "state/StateText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <future>
#include <thread>

namespace
{
using Values = std::array<float, 5>; // host order: punch, speed, release, input, output
// Same order as Values, and the same order as the host indices that HostNotifications counts by.
const char* const ids[] = {"punch", "speed", "release", "input", "output"};
// What a new processor holds: release starts at 5 and the others at 0.
const Values defaults{0.0f, 0.0f, 5.0f, 0.0f, 0.0f};
// Each value differs from its default, so a value a restore left alone stays visibly non-default.
const Values nonDefaults{40.0f, 25.0f, 120.0f, -6.0f, 3.0f};

// Put before each document built here; its trailing space stays in the text ahead of the root tag.
const char* const xmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

juce::MemoryBlock readFixture(const char* name)
{
    juce::MemoryBlock data;
    // Fixtures live in the directory the build passes as CORVATH_TEST_FIXTURES. The caller's size
    // assertion catches a file that did not load.
    juce::File(CORVATH_TEST_FIXTURES).getChildFile(name).loadFileAsData(data);
    return data;
}

void setValue(TarvikAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter(id);
    // The plain value is mapped into the parameter's 0 to 1 range and sent with host notification,
    // as an edit would be. The id must name one of the five parameters.
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

void setValues(TarvikAudioProcessor& processor, const Values& values)
{
    for (size_t index = 0; index < values.size(); ++index)
        setValue(processor, ids[index], values[index]);
}

Values valuesOf(const TarvikAudioProcessor& processor)
{
    Values values{};
    for (size_t index = 0; index < values.size(); ++index)
        values[index] = processor.parameters.getRawParameterValue(ids[index])->load();
    return values;
}

juce::MemoryBlock save(TarvikAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation(blob);
    return blob;
}

void restore(TarvikAudioProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
}

/** A blob in the plug-in's format around the given text; the length field can be forced. */
juce::MemoryBlock makeBlob(const juce::String& text, std::optional<int32_t> lengthField = std::nullopt,
                           const char* magic = "VC2!")
{
    // Length in UTF-8 bytes rather than characters, so text with multibyte characters gets a
    // matching length field.
    const auto numBytes = text.getNumBytesAsUTF8();
    juce::MemoryOutputStream out;
    out.write(magic, 4);
    // A forced length lets a test claim 0, a negative count, or more bytes than follow.
    out.writeInt(lengthField.value_or(static_cast<int32_t>(numBytes)));
    out.write(text.toRawUTF8(), numBytes);
    // The closing zero byte is written even when the length field is forced.
    out.writeByte(0);
    return out.getMemoryBlock();
}

juce::String param(const char* id, const char* value)
{
    return juce::String("<PARAM id=\"") + id + "\" value=\"" + value + "\"/>";
}

juce::String document(const juce::String& children, const char* root = "PARAMETERS")
{
    return juce::String(xmlDeclaration) + "<" + root + ">" + children + "</" + root + ">";
}

juce::String allFive(const char* punch, const char* speed, const char* release, const char* input,
                     const char* output)
{
    return param("punch", punch) + param("speed", speed) + param("release", release) + param("input", input) +
           param("output", output);
}

std::unique_ptr<juce::XmlElement> savedDocument(TarvikAudioProcessor& processor)
{
    const auto blob = save(processor);
    return juce::AudioProcessor::getXmlFromBinary(blob.getData(), static_cast<int>(blob.getSize()));
}

juce::StringArray childIds(const juce::XmlElement& root)
{
    juce::StringArray result;
    for (auto* child : root.getChildIterator())
        result.add(child->getStringAttribute("id"));
    return result;
}

/** The framework's text for a double var, as hosts will find it in saved sessions. */
juce::String expectedValueText(float value)
{
    const double number = value;
    // Whole numbers get one decimal, as in 50.0.
    if (number == std::floor(number))
        return juce::String(number, 1);

    const double magnitude = std::abs(number);
    int decimals = 10;
    // Decimals start at 10 and gain one for each power of ten the magnitude lies below 100000, up
    // to 20. For 33.3f, widened to 33.2999992370605..., the magnitude is below 100000, 10000, 1000
    // and 100 but not 10, so 14 decimals give 33.29999923706055.
    for (double limit = 100000.0; decimals < 20 && magnitude < limit; limit /= 10.0)
        ++decimals;

    auto text = juce::String(number, decimals).trimCharactersAtEnd("0");
    // If trimming strips every decimal, one zero is put back after the point.
    return text.endsWithChar('.') ? text + "0" : text;
}

/** Counts the parameter changes the processor reports to the host. */
struct HostNotifications : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        // The index is the host's parameter index and is not checked, so it must lie below 5.
        ++changes[static_cast<size_t>(index)];
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    // One counter per parameter, in host index order.
    std::array<int, 5> changes{};
};
} // namespace

TEST(State, NewProcessorSavesTheDefaultBlobByteForByte)
{
    const auto fixture = readFixture("default-state.bin");
    // Catches a fixture that failed to load or changed size.
    ASSERT_EQ(fixture.getSize(), 231u);

    TarvikAudioProcessor processor;
    // The block starts with unrelated bytes, so an equal result shows that a save replaces the
    // contents instead of appending to them.
    juce::MemoryBlock blob("left over from before", 21);
    processor.getStateInformation(blob);
    EXPECT_EQ(blob, fixture);
    EXPECT_EQ(save(processor), fixture) << "saving twice without a change gives the same bytes";
}

TEST(State, ValuesAreWrittenAsTheExactFloatWidenedToDouble)
{
    // None of these has an exact float, so the saved text must carry the float as stored, widened
    // to double.
    const Values settings{33.3f, 0.01f, 153.0f, -23.99f, -24.0f};
    TarvikAudioProcessor processor;
    setValues(processor, settings);

    const auto root = savedDocument(processor);
    ASSERT_NE(root, nullptr);
    for (size_t index = 0; index < settings.size(); ++index)
    {
        SCOPED_TRACE(ids[index]);
        const float stored = valuesOf(processor)[index];
        const auto* child = root->getChildByAttribute("id", ids[index]);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->getStringAttribute("value"), expectedValueText(stored));
    }
    // The float nearest 33.3 written in full with 14 decimals, as traced in expectedValueText.
    EXPECT_EQ(root->getChildByAttribute("id", "punch")->getStringAttribute("value"), "33.29999923706055");
}

TEST(State, RestoringASavedBlobBringsEveryValueBackAndTellsTheHost)
{
    TarvikAudioProcessor processor;
    setValues(processor, nonDefaults);
    const auto saved = save(processor);

    // Speed already equals its saved value, so the restore changes only four parameters.
    setValues(processor, {90.0f, 25.0f, 300.0f, 12.0f, -12.0f}); // speed stays as saved
    HostNotifications host;
    processor.addListener(&host);
    restore(processor, saved);
    processor.removeListener(&host);

    EXPECT_EQ(valuesOf(processor), nonDefaults);
    // One notification per changed parameter; speed, which did not change, gets none.
    EXPECT_EQ(host.changes, (std::array<int, 5>{1, 0, 1, 1, 1}));
    // Restoring and then saving again gives back the very same bytes.
    EXPECT_EQ(save(processor), saved);
}

TEST(State, UnusableDataChangesNothing)
{
    // Only its first eight bytes, the magic and the length field, are used below.
    const auto valid = makeBlob(document(allFive("50.0", "50.0", "50.0", "1.0", "1.0")));
    const auto validText = document(allFive("50.0", "50.0", "50.0", "1.0", "1.0"));

    struct Case
    {
        const char* description;
        juce::MemoryBlock blob;
    };
    // The rows cover the header, the length field, the text, the XML syntax and the root tag name.
    // In the zero-byte row, the empty text leaves only the closing zero after a length field that
    // claims 200 bytes.
    const Case cases[] = {
        {"empty", {}},
        {"magic and length only", juce::MemoryBlock(valid.getData(), 8)},
        {"wrong magic", makeBlob(validText, std::nullopt, "VC3!")},
        {"raw XML without the header",
         juce::MemoryBlock(validText.toRawUTF8(), validText.getNumBytesAsUTF8())},
        {"length field 0", makeBlob(validText, 0)},
        {"negative length field", makeBlob(validText, -5)},
        {"text starting with a zero byte", makeBlob(juce::String(), 200)},
        {"malformed XML", makeBlob(juce::String(xmlDeclaration) + "<PARAMETERS><PARAM id=\"punch\" value=")},
        {"unclosed root", makeBlob(juce::String(xmlDeclaration) + "<PARAMETERS>" + param("punch", "50.0"))},
        {"another root tag", makeBlob(document(allFive("50.0", "50.0", "50.0", "1.0", "1.0"), "STATE"))},
        {"root tag of a near miss", makeBlob(document(param("punch", "50.0"), "PARAMETER"))},
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.description);
        TarvikAudioProcessor processor;
        setValues(processor, nonDefaults);
        const auto before = save(processor);

        HostNotifications host;
        processor.addListener(&host);
        restore(processor, row.blob);
        processor.removeListener(&host);

        // Nothing may change: the values, the host notifications and the saved bytes all stay as
        // before.
        EXPECT_EQ(valuesOf(processor), nonDefaults);
        EXPECT_EQ(host.changes, (std::array<int, 5>{}));
        EXPECT_EQ(save(processor), before);
    }

    TarvikAudioProcessor processor;
    // A null pointer with size 0 leaves a new processor at its defaults.
    processor.setStateInformation(nullptr, 0);
    EXPECT_EQ(valuesOf(processor), defaults);
}

/** Runs work on a thread with a 512 KiB stack, as a host's loader thread may have. */
void runOnSmallStack(std::function<void()> work)
{
    // juce::Thread takes the stack size in bytes as its second constructor argument.
    struct SmallStackThread : juce::Thread
    {
        explicit SmallStackThread(std::function<void()> toRun)
            : juce::Thread("small-stack state loader", 512 * 1024), job(std::move(toRun))
        {
        }
        void run() override { job(); }
        std::function<void()> job;
    };
    SmallStackThread thread(std::move(work));
    ASSERT_TRUE(thread.startThread());
    // A timeout of -1 waits without limit. A failed ASSERT returns only from this helper, but the
    // failure is still recorded for the test.
    ASSERT_TRUE(thread.waitForThreadToExit(-1));
}

juce::MemoryBlock blobOfBytes(const std::string& text)
{
    // Takes raw bytes, so text that is not valid UTF-8 reaches the gate unchanged. The length
    // field is always the true byte count.
    juce::MemoryOutputStream out;
    out.write("VC2!", 4);
    out.writeInt(static_cast<int32_t>(text.size()));
    out.write(text.data(), text.size());
    out.writeByte(0);
    return out.getMemoryBlock();
}

// Texts that hung, crashed or misled the framework's XML reader are refused, with the reason, before
// it sees them, and change nothing.
TEST(StateGate, RefusesHostileTextWithItsReasonOnASmallStack)
{
    for (const auto& hostile : corvath::test::hostileStateTexts())
    {
        SCOPED_TRACE(hostile.what);
        const auto blob = blobOfBytes(hostile.text);
        TarvikAudioProcessor processor;
        setValues(processor, nonDefaults);

        juce::String refusal;
        runOnSmallStack(
            [&]
            {
                // The gate's own reading and the full restore both run on the small stack.
                refusal =
                    corvath::readStateBlob(blob.getData(), blob.getSize(), juce::Identifier("PARAMETERS"))
                        .refusal;
                restore(processor, blob);
            });
        // The refusal must name this text's particular reason, not merely be present.
        EXPECT_THAT(refusal.toStdString(), ::testing::HasSubstr(hostile.reason));
        EXPECT_EQ(valuesOf(processor), nonDefaults);
    }
}

// What the plug-in writes, and what a restore keeps and writes again, passes the gate.
TEST(StateGate, TakesWhatThePluginAndOtherWritersOfXmlPutThere)
{
    const std::string five = "<PARAM id=\"punch\" value=\"50.0\"/><PARAM id=\"speed\" value=\"0.0\"/>"
                             "<PARAM id=\"release\" value=\"5.0\"/><PARAM id=\"input\" value=\"0.0\"/>"
                             "<PARAM id=\"output\" value=\"0.0\"/>";
    // Openings the gate must take: no declaration, single quotes with standalone, a comment and CR
    // LF line ends, a space before the closing bracket, entities, character references, raw UTF-8,
    // and unknown attributes, text and nested elements placed before the parameters.
    const char* const texts[] = {
        "<PARAMETERS>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>",
        "<?xml version='1.0' encoding='utf-8' standalone='yes'?>\r\n<!-- saved by hand -->\n<PARAMETERS >",
        "<?xml version=\"1.0\"?><PARAMETERS note=\"&lt;&gt;&amp;&quot;&apos; &#233;&#x1F600; caf\xc3\xa9 "
        "\xf0\x9f\x8e\x9a\">"
        "<!-- c --> text &amp; more <X a='1' b = \"2\"><Y><Z/></Y></X>",
    };
    for (const auto* opening : texts)
    {
        SCOPED_TRACE(opening);
        const auto blob = blobOfBytes(opening + five + "</PARAMETERS>");
        const auto reading =
            corvath::readStateBlob(blob.getData(), blob.getSize(), juce::Identifier("PARAMETERS"));
        EXPECT_TRUE(reading.isRestorable()) << reading.refusal;
        TarvikAudioProcessor processor;
        restore(processor, blob);
        // Punch is read from the five parameters that follow each opening.
        EXPECT_EQ(valuesOf(processor)[0], 50.0f);
    }
}

// Each limit lies far beyond what the plug-in writes: text at a limit is taken, one past it is not.
TEST(StateGate, LimitsTakeTheirOwnValueAndRefuseOneMore)
{
    using Limits = corvath::StateTextLimits;
    // For depth 3 this gives <PARAMETERS><A><A></A></A></PARAMETERS>.
    auto nested = [](int depth) // the root and depth - 1 elements inside it
    {
        return "<PARAMETERS>" + corvath::test::repeated("<A>", depth - 1) +
               corvath::test::repeated("</A>", depth - 1) + "</PARAMETERS>";
    };
    // Only the root carries the count empty attributes, named a0, a1 and so on.
    auto attributes = [](int count)
    {
        std::string text = "<PARAMETERS";
        for (int i = 0; i < count; ++i)
            text += " a" + std::to_string(i) + "=\"\"";
        return text + "/>";
    };
    // Counted with the nodes a restore adds: here none, as all five parameters are present.
    const std::string five = "<PARAM id=\"punch\"/><PARAM id=\"speed\"/><PARAM id=\"release\"/>"
                             "<PARAM id=\"input\"/><PARAM id=\"output\"/>";
    // One root, five parameters and count - 6 empty elements make count elements in all.
    auto elements = [&five](int count)
    { return "<PARAMETERS>" + five + corvath::test::repeated("<A/>", count - 6) + "</PARAMETERS>"; };
    // An empty root takes 13 bytes, and spaces pad the text to exactly count bytes.
    auto bytes = [](size_t count) { return "<PARAMETERS/>" + std::string(count - 13, ' '); };

    const std::pair<std::string, bool> cases[] = {
        {nested(Limits::maximumDepth), true},          {nested(Limits::maximumDepth + 1), false},
        {attributes(Limits::maximumAttributes), true}, {attributes(Limits::maximumAttributes + 1), false},
        {elements(Limits::maximumElements), true},     {elements(Limits::maximumElements + 1), false},
        {bytes(Limits::maximumBytes), true},           {bytes(Limits::maximumBytes + 1), false},
    };
    // The failure message shows only the first 80 characters and the size, not the whole text.
    for (const auto& [text, taken] : cases)
    {
        const auto blob = blobOfBytes(text);
        EXPECT_EQ(corvath::readStateBlob(blob.getData(), blob.getSize(), juce::Identifier("PARAMETERS"))
                      .isRestorable(),
                  taken)
            << text.substr(0, 80) << "... (" << text.size() << " bytes)";
    }
}

TEST(State, RestoresClampSnapAndFillInValues)
{
    struct Case
    {
        const char* description;
        juce::MemoryBlock blob;
        Values expected;
    };
    // From the rows: punch clamps at 100, speed at 0, release between 5 and 300, input and output
    // between -24 and 24, and release 152.5 lands on 153. A value that does not parse from its
    // start, as x, gives 0. 0x10 reads its leading 0, 33,5 stops at the comma, and a leading
    // space, a plus sign or a trailing unit is passed over.
    const Case cases[] = {
        {"out-of-range values clamp",
         makeBlob(document(allFive("500", "-3", "1", "-100", "99"))),
         {100.0f, 0.0f, 5.0f, -24.0f, 24.0f}},
        {"values snap to the step",
         makeBlob(document(allFive("50", "50", "152.5", "1", "1"))),
         {50.0f, 50.0f, 153.0f, 1.0f, 1.0f}},
        {"a value without a number reads its leading digits",
         makeBlob(document(allFive("12abc", "x", "80", "0", "0"))),
         {12.0f, 0.0f, 80.0f, 0.0f, 0.0f}},
        {"a child without a value takes the default",
         makeBlob(document("<PARAM id=\"punch\"/><PARAM id=\"release\"/>" + param("speed", "20.0") +
                           param("input", "2.0") + param("output", "-2.0"))),
         {0.0f, 20.0f, 5.0f, 2.0f, -2.0f}},
        {"a missing child leaves its value",
         makeBlob(document(param("punch", "70.0"))),
         {70.0f, 25.0f, 120.0f, -6.0f, 3.0f}},
        {"a length field past the end reads what is there",
         makeBlob(document(allFive("10.0", "20.0", "30.0", "4.0", "5.0")), 100000),
         {10.0f, 20.0f, 30.0f, 4.0f, 5.0f}},
        // Exponents past the int range used to wrap around and read as 10.
        {"exponents past the double's range saturate, then clamp",
         makeBlob(document(allFive("1e4294967297", "1e-4294967295", "1e400", "-1e4294967297", "nan"))),
         {100.0f, 0.0f, 300.0f, -24.0f, 0.0f}},
        {"no hexadecimal, no decimal comma, units ignored",
         makeBlob(document(allFive("0x10", "33,5", "80 ms", " +7.5", "-6 dB"))),
         {0.0f, 33.0f, 80.0f, 7.5f, -6.0f}},
        {"a lower-case root is accepted",
         makeBlob(document(allFive("10.0", "20.0", "30.0", "4.0", "5.0"), "parameters")),
         {10.0f, 20.0f, 30.0f, 4.0f, 5.0f}},
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.description);
        TarvikAudioProcessor processor;
        setValues(processor, nonDefaults);
        restore(processor, row.blob);
        EXPECT_EQ(valuesOf(processor), row.expected);
    }
}

TEST(State, ChildOrderFollowsTheRestoredDocumentWithAddedChildrenLast)
{
    TarvikAudioProcessor processor;
    const auto fresh = savedDocument(processor);
    ASSERT_NE(fresh, nullptr);
    // A fresh save lists the children in alphabetical order of id.
    EXPECT_EQ(childIds(*fresh), (juce::StringArray{"input", "output", "punch", "release", "speed"}));

    restore(processor, makeBlob(document(param("speed", "1.0") + param("release", "6.0"))));
    const auto restored = savedDocument(processor);
    ASSERT_NE(restored, nullptr);
    // The restored document's two children keep their place at the front; the three it lacked
    // follow in the order of a fresh save.
    EXPECT_EQ(childIds(*restored), (juce::StringArray{"speed", "release", "input", "output", "punch"}));
}

TEST(State, UnknownChildrenAndAttributesAreKeptForTheNextSave)
{
    TarvikAudioProcessor processor;
    // A root attribute, one unknown child before the parameters and one after them show that
    // unknown parts survive in place.
    const auto text = juce::String(xmlDeclaration) + "<PARAMETERS build=\"7\">" + param("mystery", "1.0") +
                      allFive("10.0", "20.0", "30.0", "4.0", "5.0") + param("enigma", "nan") +
                      "</PARAMETERS>";
    restore(processor, makeBlob(text));

    EXPECT_EQ(valuesOf(processor), (Values{10.0f, 20.0f, 30.0f, 4.0f, 5.0f}));
    const auto root = savedDocument(processor);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getStringAttribute("build"), "7");
    ASSERT_NE(root->getChildByAttribute("id", "mystery"), nullptr);
    EXPECT_EQ(root->getChildByAttribute("id", "mystery")->getStringAttribute("value"), "1.0");
    // "nan" counts as 0 only where it would set a parameter; a child of no parameter keeps it.
    ASSERT_NE(root->getChildByAttribute("id", "enigma"), nullptr);
    EXPECT_EQ(root->getChildByAttribute("id", "enigma")->getStringAttribute("value"), "nan");
    // The unknown child that came first stays first.
    EXPECT_EQ(childIds(*root)[0], "mystery");
}

TEST(State, ALowerCaseRootStaysLowerCaseAndEitherCaseRestoresLater)
{
    TarvikAudioProcessor processor;
    restore(processor, makeBlob(document(allFive("10.0", "20.0", "30.0", "4.0", "5.0"), "parameters")));

    const auto root = savedDocument(processor);
    ASSERT_NE(root, nullptr);
    // The restored root tag, in its original case, is what the next save writes.
    EXPECT_EQ(root->getTagName(), "parameters");

    restore(processor, makeBlob(document(param("punch", "60.0"), "PARAMETERS")));
    EXPECT_EQ(valuesOf(processor)[0], 60.0f);
    restore(processor, makeBlob(document(param("punch", "61.0"), "parameters")));
    EXPECT_EQ(valuesOf(processor)[0], 61.0f);
}

TEST(State, SaveAndRestoreDoNotWaitForTheAudioCallback)
{
    TarvikAudioProcessor processor;
    const auto blob = makeBlob(document(allFive("10.0", "20.0", "30.0", "4.0", "5.0")));

    std::future<void> stateWork;
    {
        // While a block is being processed the callback lock is held; state calls run regardless.
        const juce::ScopedLock audioCallbackRunning(processor.getCallbackLock());
        // Restore and save run on another thread while this thread holds the callback lock. If
        // either took that lock, the wait below would time out.
        stateWork = std::async(std::launch::async,
                               [&]
                               {
                                   restore(processor, blob);
                                   save(processor);
                               });
        EXPECT_EQ(stateWork.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }
    // Calling get() after the lock is released lets a blocked task finish instead of hanging the
    // test, and rethrows any exception from it.
    stateWork.get();
    EXPECT_EQ(valuesOf(processor), (Values{10.0f, 20.0f, 30.0f, 4.0f, 5.0f}));
}

TEST(State, SavingAndRestoringWhileAudioIsProcessedKeepsBothConsistent)
{
    TarvikAudioProcessor processor;
    processor.prepareToPlay(48000.0, 256);

    const juce::MemoryBlock blobs[] = {makeBlob(document(allFive("10.0", "20.0", "30.0", "4.0", "5.0"))),
                                       makeBlob(document(allFive("90.0", "80.0", "70.0", "-4.0", "-5.0")))};

    std::atomic<bool> running{true};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            // A fixed seed gives the same input noise on every run.
            juce::Random random(7);
            while (running.load())
            {
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample(channel, i, random.nextFloat() - 0.5f);

                // The lock is held for each block, as a host's audio callback would hold it.
                const juce::ScopedLock lock(processor.getCallbackLock());
                processor.processBlock(buffer, midi);
            }
        });

    for (int round = 0; round < 200; ++round)
    {
        const auto& blob = blobs[round % 2];
        restore(processor, blob);
        // Each save must match the blob just restored byte for byte, so no save mixes two
        // restores, even with blocks running in between.
        ASSERT_EQ(save(processor), blob) << "round " << round;
    }

    running.store(false);
    audio.join();
    // Round 199 is odd and restores the second blob, so its values remain.
    EXPECT_EQ(valuesOf(processor), (Values{90.0f, 80.0f, 70.0f, -4.0f, -5.0f}));
}

// Elements and attributes are named as the plug-in names them; a colon anywhere is refused.
TEST(StateGate, NamesFollowTheGrammarThePluginWrites)
{
    // As the rows show, a name starts with an ASCII letter or an underscore and may go on with
    // letters, digits, dots, hyphens and underscores. Any non-ASCII byte or colon is refused.
    const std::pair<const char*, bool> names[] = {
        {"A", true},          {"_", true},         {"a.b-c_9", true},   {"Z9", true},  {"a:b", false},
        {":a", false},        {"a:", false},       {"9a", false},       {"-a", false}, {".a", false},
        {"a\xc3\xa9", false}, {"\xc3\xa9", false}, {"base64:x", false},
    };
    for (const auto& [name, taken] : names)
    {
        const std::string asElement = "<PARAMETERS><" + std::string(name) + "/></PARAMETERS>";
        const std::string asAttribute = "<PARAMETERS " + std::string(name) + "=\"1\"/>";
        for (const auto& text : {asElement, asAttribute})
        {
            SCOPED_TRACE(text);
            const auto blob = blobOfBytes(text);
            const auto refusal =
                corvath::readStateBlob(blob.getData(), blob.getSize(), juce::Identifier("PARAMETERS"))
                    .refusal;
            // An empty refusal means the gate took the text.
            EXPECT_EQ(refusal.isEmpty(), taken) << refusal;
            if (juce::String(name).containsChar(':'))
            {
                EXPECT_THAT(refusal.toStdString(), ::testing::HasSubstr("with a colon"));
            }
        }
    }
}

namespace
{
// The text check alone: the search needs no XML reader, which is slow on a mebibyte of references.
bool gateTakes(const std::string& text)
{
    return corvath::findStateTextFault(text).isEmpty();
}

// The largest count for which the text the function builds passes the gate (at least 1).
template <typename Build> int largestTaken(Build&& build, int upper)
{
    // lower always holds a count the gate takes; 0 counts as taken without a check. upper is
    // either refused or the search bound, and upper itself is never built.
    int lower = 0; // taken
    while (upper - lower > 1)
    {
        // Halving assumes that once a count is refused, every larger count is refused too. With
        // upper 8: 4 is taken, so lower becomes 4; 6 is refused, so upper becomes 6; 5 is taken,
        // so lower becomes 5, and 5 is returned.
        const int middle = lower + (upper - lower) / 2;
        (gateTakes(build(middle)) ? lower : upper) = middle;
    }
    return lower;
}
} // namespace

// At the very edge of each limit, what the gate takes the plug-in saves into a state the gate takes
// again, and that state restores and saves into itself: no project reopens at the defaults.
TEST(StateGate, TheLargestTextTakenSavesIntoATextTakenAgain)
{
    if (corvath::test::builtWithAddressSanitizer)
        GTEST_SKIP() << "mebibytes of references through the XML reader outlast the time limit here; "
                        "the fuzzer checks the same closure on every input it takes";
    const std::string punch = "<PARAM id=\"punch\" value=\"70.0\"/>";
    // For a given piece and quote, builds a document whose note attribute repeats the piece count
    // times, next to a punch parameter.
    auto noteOf = [&](const std::string& piece, const char* quote = "\"")
    {
        return [=](int count)
        {
            return std::string(xmlDeclaration) + "<PARAMETERS note=" + quote +
                   corvath::test::repeated(piece, count) + quote + ">" + punch + "</PARAMETERS>";
        };
    };
    auto unknownChildren = [&](int count)
    {
        return std::string(xmlDeclaration) + "<PARAMETERS>" + punch + corvath::test::repeated("<X/>", count) +
               "</PARAMETERS>";
    };
    // Elements that hold elements are written with a closing tag of their own. Chains nested to
    // the depth limit, as many as the element limit allows, beside a note that reaches the byte
    // limit only as the writer escapes it: a quarter of a mebibyte that saves into more than one.
    using Limits = corvath::StateTextLimits;
    // One chain holds maximumDepth - 1 elements, so under the root it reaches the depth limit
    // exactly.
    const auto chain = corvath::test::repeated("<A>", Limits::maximumDepth - 2) + "<A/>" +
                       corvath::test::repeated("</A>", Limits::maximumDepth - 2);
    // The 6 counts the root, the punch node and the four parameter nodes a restore adds beside
    // punch. Whole chains fill the rest of the element limit.
    const int numChains = (Limits::maximumElements - 6) / (Limits::maximumDepth - 1);
    auto chainsBesideNoteOf = [&](const std::string& piece)
    {
        return [=](int count)
        {
            return std::string(xmlDeclaration) + "<PARAMETERS note=\"" +
                   corvath::test::repeated(piece, count) + "\">" + punch +
                   corvath::test::repeated(chain, numChains) + "</PARAMETERS>";
        };
    };
    auto elementsWithOneChild = [&](int count)
    {
        return std::string(xmlDeclaration) + "<PARAMETERS>" + punch +
               corvath::test::repeated("<B><C/></B>", count) + "</PARAMETERS>";
    };
    // A root without children gains the nodes of the five parameters, and so its closing tag.
    auto childlessRoot = [](int count)
    { return "<PARAMETERS note=\"" + corvath::test::repeated(">", count) + "\"/>"; };
    // The PARAM carries its id and count - 1 empty attributes, count in all. A restore gives it a
    // value attribute, one more than the gate saw.
    auto attributesWithoutValue = [](int count)
    {
        std::string text = "<PARAMETERS><PARAM id=\"speed\"";
        for (int i = 1; i < count; ++i)
            text += " a" + std::to_string(i) + "=\"\"";
        return text + "/></PARAMETERS>";
    };

    struct Case
    {
        const char* what;
        std::function<std::string(int)> build;
        int upper;
    };
    // Each upper bound lies past the count where the gate's limit is met. Pieces the writer
    // escapes into longer text grow when saved.
    const Case cases[] = {
        {"\">\", written as &gt;", noteOf(">"), 1 << 20},
        {"'\"' in single quotes, written as &quot;", noteOf("\"", "'"), 1 << 20},
        {"TAB, written as &#9;", noteOf("\t"), 1 << 20},
        {"U+10FFFF, written as &#1114111;", noteOf("\xf4\x8f\xbf\xbf"), 1 << 18},
        {"\"&amp;\", written as it came", noteOf("&amp;"), 1 << 18},
        {"plain letters", noteOf("a"), 1 << 21},
        {"unknown children beside fewer than five parameters", unknownChildren, 5000},
        {"attributes on a parameter that gains a value", attributesWithoutValue, 100},
        {"chains nested to the depth limit beside a note of \">\"", chainsBesideNoteOf(">"), 1 << 18},
        {"chains nested to the depth limit beside a note of letters", chainsBesideNoteOf("a"), 1 << 21},
        {"elements with a child each, up to the element limit", elementsWithOneChild, 5000},
        {"a root without children and a note of \">\"", childlessRoot, 1 << 18},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.what);
        const int count = largestTaken(row.build, row.upper);
        // A count of 0 would mean a single repetition was refused. A count of upper - 1 would mean
        // the search bound, not the gate, stopped the search.
        ASSERT_GT(count, 0);
        ASSERT_LT(count, row.upper - 1) << "the limit was never reached";

        TarvikAudioProcessor processor;
        restore(processor, blobOfBytes(row.build(count)));
        const auto saved = save(processor);
        const auto reading =
            corvath::readStateBlob(saved.getData(), saved.getSize(), juce::Identifier("PARAMETERS"));
        // Saving can lengthen the text through escapes and added nodes; the result must still pass
        // the gate.
        ASSERT_TRUE(reading.isRestorable()) << reading.refusal;

        TarvikAudioProcessor reopened;
        restore(reopened, saved);
        // Restoring the save and saving again must give the same values and bytes, so the state
        // reproduces itself.
        EXPECT_EQ(valuesOf(reopened), valuesOf(processor));
        EXPECT_EQ(save(reopened), saved);
    }
}

// The restored tree holds the value the parameter takes, on its step, even where the parameter
// already had it and the framework never writes it back.
TEST(State, AnOffGridValueIsSavedOnItsGridEvenWhenRestoredTwice)
{
    TarvikAudioProcessor processor;
    const auto offGrid = makeBlob(document(allFive("33.333", "20.0", "30.0", "4.0", "5.0")));
    // In the second round the parameter already holds the snapped value and sees no change, yet
    // the saved text must still carry that value.
    for (int round = 1; round <= 2; ++round)
    {
        SCOPED_TRACE(round);
        restore(processor, offGrid);
        // Snapped through the parameter's own range, so the expectation follows its step instead
        // of a fixed number.
        const auto onGrid = processor.parameters.getParameterRange("punch").snapToLegalValue(33.333f);
        EXPECT_EQ(valuesOf(processor)[0], onGrid);
        const auto root = savedDocument(processor);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->getChildByAttribute("id", "punch")->getStringAttribute("value"),
                  expectedValueText(onGrid));
    }
}

// A parameter node with a binary twin of its value once gave the parameter one value and the save
// another, so an edit in the plug-in was lost on reload.
TEST(StateGate, ABinaryTwinOfAValueChangesNothing)
{
    TarvikAudioProcessor processor;
    setValues(processor, nonDefaults);
    // The name base64:value holds a colon, which the gate refuses, so the whole blob is refused
    // and the 50.0 beside it is never taken.
    restore(processor, makeBlob(document("<PARAM id=\"punch\" base64:value=\"2.MA\" value=\"50.0\"/>")));
    EXPECT_EQ(valuesOf(processor), nonDefaults);

    // After the refused restore, an edit must be what a save carries and what a reopen restores.
    setValue(processor, "punch", 70.0f);
    TarvikAudioProcessor reopened;
    restore(reopened, save(processor));
    EXPECT_EQ(valuesOf(reopened)[0], 70.0f);
}
