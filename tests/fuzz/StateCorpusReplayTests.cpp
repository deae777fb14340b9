/*
 * Replays the state corpus, a seeded batch of mutations of it, and generated documents the gate
 * accepts, all through checkStateRestore, the fuzzer's own check; where renderer preset checks are
 * built, the corpus and mutations also compare the renderer's preset loading with the plug-in's
 * restore. BlobMutator edits copies of corpus blobs, while AcceptedDocumentMaker builds documents
 * that blobWithText wraps in the blob header. Each generator takes a fixed seed and a fixed count,
 * and the corpus is read in sorted order, so every run sees the same inputs.
 */
#include "StateRestoreCheck.h"

#include "PluginProcessor.h"
#include "state/StateBlob.h"
#if CORVATH_CHECKS_RENDERER_PRESETS
#include "common/CliError.h"
#include "settings/Preset.h"
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

// Replays the state fuzzer's corpus and a fixed, seeded batch of mutations of it through the
// same checks the fuzzer makes. Bounded by count, never by time, so a run is repeatable.
namespace
{
using Bytes = std::vector<uint8_t>;

// Changing this seed changes every generated input; the tests use it, it plus one and it plus two,
// so their three streams differ.
constexpr uint32_t mutationSeed = 0xC0A7A7u;
// Mutations per run; the accepted-document test uses a quarter of it, 500.
constexpr int generatedInputCount = 2000;

juce::File corpusDirectory()
{
    return juce::File(CORVATH_STATE_CORPUS_DIR);
}

std::vector<juce::File> corpusFiles()
{
    // Only files directly in the directory; sorting fixes their order, which the seed list and so
    // every mutation depend on.
    auto files = corpusDirectory().findChildFiles(juce::File::findFiles, false);
    files.sort();
    return {files.begin(), files.end()};
}

Bytes readBytes(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    const auto* begin = static_cast<const uint8_t*>(block.getData());
    return {begin, begin + block.getSize()};
}

void expectRestoreKeepsItsPromises(const Bytes& input, const juce::String& name)
{
    // An empty list means every check held; otherwise the failure prints each problem and the
    // whole input as hex so it can be replayed.
    const auto problems = corvath::fuzz::checkStateRestore(input.data(), input.size());
    EXPECT_TRUE(problems.isEmpty()) << name << ":\n"
                                    << problems.joinIntoString("\n") << "\ninput: "
                                    << juce::String::toHexString(input.data(),
                                                                 static_cast<int>(input.size()));
}

// A small structure-aware mutator: the interesting inputs are almost-valid blobs, so it
// edits the header, the value texts and the document's bytes rather than writing noise.
class BlobMutator
{
public:
    // The seeds are kept for the mutator's whole life, since splicing draws a second one at each
    // use.
    BlobMutator(std::vector<Bytes> seedsToUse, uint32_t seed) : seeds(std::move(seedsToUse)), random(seed) {}

    Bytes next()
    {
        // Starts from a copy of one seed, so the seeds themselves never change between calls.
        Bytes bytes = pick(seeds);
        // One to four edits, both ends included, so later edits can act on what earlier ones made.
        const int edits = uniform(1, 4);
        for (int i = 0; i < edits; ++i)
            mutate(bytes);
        return bytes;
    }

private:
    void mutate(Bytes& bytes)
    {
        // Seven equally likely edits: values 0 to 5 name one each and 6 falls to eraseRange.
        switch (uniform(0, 6))
        {
            case 0:
                flipByte(bytes);
                break;
            case 1:
                truncate(bytes);
                break;
            case 2:
                overwriteLengthField(bytes);
                break;
            case 3:
                replaceValueText(bytes);
                break;
            case 4:
                spliceWithAnotherSeed(bytes);
                break;
            case 5:
                insertToken(bytes);
                break;
            default:
                eraseRange(bytes);
                break;
        }
    }

    void flipByte(Bytes& bytes)
    {
        // An empty blob is left as is; otherwise one of the eight bits of one byte is toggled.
        if (!bytes.empty())
            bytes[index(bytes.size())] ^= static_cast<uint8_t>(1u << uniform(0, 7));
    }

    // The new length is drawn from 0 to the old length, so the blob may become empty or stay
    // whole.
    void truncate(Bytes& bytes) { bytes.resize(index(bytes.size() + 1)); }

    void overwriteLengthField(Bytes& bytes)
    {
        static constexpr std::array<uint32_t, 7> lengths{0u,          1u,          9u,  0x7FFFFFFFu,
                                                         0x80000000u, 0xFFFFFFFFu, 222u};
        // Offsets 4 to 7 hold the text length in the header blobWithText writes, so shorter blobs
        // have no field to overwrite.
        if (bytes.size() < 8)
            return;
        // The chosen value is written little-endian: 0x80000000 becomes the bytes 0, 0, 0, 0x80.
        const uint32_t length = pick(lengths);
        for (size_t i = 0; i < 4; ++i)
            bytes[4 + i] = static_cast<uint8_t>(length >> (8 * i));
    }

    void replaceValueText(Bytes& bytes)
    {
        static const std::array<std::string, 14> values{"nan",
                                                        "-nan",
                                                        "inf",
                                                        "-inf",
                                                        "1e39",
                                                        "-1e39",
                                                        "1e-45",
                                                        "-0",
                                                        "",
                                                        "  7",
                                                        "0x10",
                                                        "5e",
                                                        "99999999999999999999",
                                                        "&#0;"};
        const std::string attribute = "value=\"";
        auto start = std::search(bytes.begin(), bytes.end(), attribute.begin(), attribute.end());
        // Aims at the first to fifth value attribute; if the blob has fewer, nothing changes.
        const int skips = uniform(0, 4);
        for (int i = 0; i < skips && start != bytes.end(); ++i)
            start = std::search(start + 1, bytes.end(), attribute.begin(), attribute.end());
        if (start == bytes.end())
            return;

        const auto textBegin = start + static_cast<std::ptrdiff_t>(attribute.size());
        // Without a closing quote the replacement runs to the end of the blob, erasing everything
        // after the opening quote.
        const auto textEnd = std::find(textBegin, bytes.end(), static_cast<uint8_t>('"'));
        const auto& replacement = pick(values);
        // The offset is taken before the erase, which invalidates textBegin, so the insertion
        // lands where the old text began.
        const auto offset = textBegin - bytes.begin();
        bytes.erase(textBegin, textEnd);
        bytes.insert(bytes.begin() + offset, replacement.begin(), replacement.end());
    }

    void spliceWithAnotherSeed(Bytes& bytes)
    {
        // The other seed may be the one this blob came from.
        const Bytes& other = pick(seeds);
        // Keeps a prefix of none to all of this blob, then appends a suffix of none to all of the
        // other seed.
        bytes.resize(index(bytes.size() + 1));
        const auto from = other.begin() + static_cast<std::ptrdiff_t>(index(other.size() + 1));
        bytes.insert(bytes.end(), from, other.end());
    }

    void insertToken(Bytes& bytes)
    {
        static const std::array<std::string, 8> tokens{"<PARAM id=\"punch\" value=\"nan\"/>",
                                                       "</PARAMETERS>",
                                                       "<",
                                                       "\"",
                                                       "&",
                                                       std::string(1, '\0'),
                                                       "\xff\xfe",
                                                       "<![CDATA["};
        const auto& token = pick(tokens);
        // Any position from the start to just past the last byte, so a token can also be appended.
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(index(bytes.size() + 1)), token.begin(),
                     token.end());
    }

    void eraseRange(Bytes& bytes)
    {
        if (bytes.empty())
            return;
        const size_t first = index(bytes.size());
        // first lies in [0, size - 1] and count in [1, size - first], so at least one byte goes
        // and the range never passes the end: with 10 bytes and first 7, count is 1 to 3.
        const size_t count = index(bytes.size() - first) + 1;
        bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(first),
                    bytes.begin() + static_cast<std::ptrdiff_t>(first + count));
    }

    // Both bounds are inclusive.
    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

    size_t index(size_t size)
    {
        // An empty size gives 0 instead of wrapping size - 1 around to the largest size_t.
        return size == 0 ? 0 : std::uniform_int_distribution<size_t>(0, size - 1)(random);
    }

    template <typename Container> const typename Container::value_type& pick(const Container& items)
    {
        // The container must not be empty, since index gives 0 for it.
        return items[index(items.size())];
    }

    std::vector<Bytes> seeds;
    std::mt19937 random;
};

Bytes blobWithText(const std::string& text)
{
    // Four fixed marker bytes, the text length as four little-endian bytes, the text, and a
    // closing zero the length leaves out: 300 bytes of text give 44, 1, 0, 0 and a 309-byte blob.
    Bytes blob{'V', 'C', '2', '!'};
    const auto length = static_cast<uint32_t>(text.size());
    for (size_t i = 0; i < 4; ++i)
        blob.push_back(static_cast<uint8_t>(length >> (8 * i)));
    blob.insert(blob.end(), text.begin(), text.end());
    blob.push_back(0);
    return blob;
}

/**
    Random documents inside the gate's grammar, rich in what a restore and a save change: parameter
    nodes with and without values, under other tags and with references in their IDs, duplicates,
    unknown children and attributes, text, comments, and characters the writer escapes.
*/
class AcceptedDocumentMaker
{
public:
    explicit AcceptedDocumentMaker(uint32_t seed) : random(seed) {}

    Bytes next()
    {
        // Half the documents carry an XML declaration; one root in four is lowercase.
        std::string text = coin() ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " : "";
        const std::string root = coin(4) ? "parameters" : "PARAMETERS";
        text += "<" + root + attributes(false) + ">";
        // Zero to nine top-level children at depth 1, the only depth whose elements may carry an
        // id.
        for (int i = uniform(0, 9); i > 0; --i)
            text += child(1);
        return blobWithText(text + "</" + root + ">");
    }

private:
    std::string child(int depth)
    {
        // One child in six is a comment, one in six is text, and four in six are elements.
        switch (uniform(0, 5))
        {
            case 0:
                return "<!-- " + valueText() + " -->";
            case 1:
                return "text " + valueText();
            default:
                break;
        }
        // One element in three takes a tag from tags, which also holds PARAM; the rest are PARAM.
        const std::string tag = coin(3) ? pick(tags) : "PARAM";
        std::string element = "<" + tag + attributes(depth == 1);
        // Depth 4 and deeper always self-closes, which bounds the recursion at four levels;
        // elsewhere half close at once.
        if (depth > 3 || coin())
            return element + "/>";
        element += ">";
        for (int i = uniform(0, 3); i > 0; --i)
            element += child(depth + 1);
        return element + "</" + tag + ">";
    }

    std::string attributes(bool mayNameAParameter)
    {
        std::vector<std::string> pieces;
        // An id three times in four where allowed, a value two times in three; the lists include
        // empty, mixed-case, entity-encoded and non-numeric entries.
        if (mayNameAParameter && !coin(4))
            pieces.push_back("id=\"" + pick(ids) + "\"");
        if (!coin(3))
            pieces.push_back("value=\"" + pick(values) + "\"");
        // Each extra name carries the loop counter i, distinct per attribute, so no name repeats
        // within one element; their values are single-quoted.
        for (int i = uniform(0, 3); i > 0; --i)
            pieces.push_back("a" + std::to_string(i) + "_x.y-" + std::to_string(uniform(0, 9)) + "='" +
                             valueText() + "'");
        // Shuffled so id and value appear in any order among the others.
        std::shuffle(pieces.begin(), pieces.end(), random);
        std::string text;
        for (const auto& piece : pieces)
            text += (coin() ? " " : " \t ") + piece;
        return text;
    }

    std::string valueText()
    {
        static const std::array<std::string, 14> pieces{"a",          "7",     " ",        ">",
                                                        "\"",         "&amp;", "&lt;",     "&#9;",
                                                        "&#x10FFFF;", "^`",    "\xc3\xa9", "\xf4\x8f\xbf\xbf",
                                                        "\t\r\n",     "&apos;"};
        std::string text;
        // Zero to six pieces, so the text may be empty.
        for (int i = uniform(0, 6); i > 0; --i)
            text += pick(pieces);
        return text;
    }

    // True with chance one in oneIn: coin(4) is true a quarter of the time.
    bool coin(int oneIn = 2) { return uniform(1, oneIn) == 1; }
    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    template <typename Container> const typename Container::value_type& pick(const Container& items)
    {
        // Every array drawn from here is non-empty, which this draw needs.
        return items[std::uniform_int_distribution<size_t>(0, items.size() - 1)(random)];
    }

    const std::array<std::string, 9> ids{"punch",      "speed", "release", "input", "output",
                                         "p&#117;nch", "Punch", "tempo",   ""};
    const std::array<std::string, 9> values{"50.0",  "33.333", "-1e300", "nan", "",
                                            "12abc", "0.005",  "300",    "-24"};
    const std::array<std::string, 4> tags{"X", "PARAM", "_p.1-b", "Y"};
    std::mt19937 random;
};

// The renderer's presets against the plug-in's restore, where the renderer is built.
#if CORVATH_CHECKS_RENDERER_PRESETS
std::vector<Bytes> corpusSeeds()
{
    std::vector<Bytes> seeds;
    for (const auto& file : corpusFiles())
        seeds.push_back(readBytes(file));
    return seeds;
}

using Values = std::array<float, corvath::numParameters>;

Values valuesOf(TarvikAudioProcessor& processor)
{
    Values values{};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = processor.parameters.getRawParameterValue(corvath::parameterDefinitions()[i].id)->load();
    return values;
}

// Whether the plug-in restores a blob, judged by its effect alone, not by the gate: the processor's
// tree carries a mark that only a replaced tree loses, even where the blob changes no value.
bool pluginRestores(const Bytes& blob)
{
    static const juce::Identifier mark("setBeforeTheRestore");
    TarvikAudioProcessor processor;
    processor.parameters.state.setProperty(mark, true, nullptr);
    processor.setStateInformation(blob.data(), static_cast<int>(blob.size()));
    return !processor.parameters.state.hasProperty(mark);
}

struct PresetLoad
{
    bool accepted;
    // Empty when accepted; values stay all zero when refused.
    juce::String message;
    Values values; // the values a render with this preset uses
};

PresetLoad loadAsRendererPreset(const Bytes& blob, const juce::File& file)
{
    // Every load overwrites the same scratch file, so the renderer reads the blob from disk as it
    // reads a preset.
    file.replaceWithData(blob.data(), blob.size());
    try
    {
        corvath::cli::ParameterSettings settings;
        settings.preset = corvath::cli::loadPreset(file);
        TarvikAudioProcessor processor;
        // A fresh processor, so the values come only from the preset and the processor's defaults.
        settings.applyTo(processor);
        return {true, {}, valuesOf(processor)};
    }
    catch (const corvath::cli::CliError& error)
    {
        return {false, error.message(), {}};
    }
}

// The renderer takes a preset exactly when the plug-in restores it, renders with the values the
// plug-in restores, and otherwise says why it refuses.
void expectRendererAgreesWithPlugin(const Bytes& blob, const juce::File& file, const juce::String& name)
{
    // Each failure shows the blob as hex so it can be replayed.
    SCOPED_TRACE(name + ": " + juce::String::toHexString(blob.data(), static_cast<int>(blob.size())));
    const bool restored = pluginRestores(blob);
    const auto renderer = loadAsRendererPreset(blob, file);

    // An ASSERT here returns from this helper only, so the calling loop goes on with the next
    // blob.
    ASSERT_EQ(renderer.accepted, restored) << renderer.message;
    if (!renderer.accepted)
    {
        EXPECT_TRUE(renderer.message.startsWith("cannot use preset ")) << renderer.message;
        // A refusal must name the preset and, after the first colon and space, give a reason
        // longer than ten characters.
        EXPECT_GT(renderer.message.fromFirstOccurrenceOf(": ", false, false).length(), 10)
            << renderer.message;
        return;
    }

    // Values the blob left out stay where each side started; compare the rest.
    TarvikAudioProcessor fresh;
    // Restored once into a fresh processor, matching the fresh processor the renderer applied its
    // preset to.
    fresh.setStateInformation(blob.data(), static_cast<int>(blob.size()));
    EXPECT_EQ(renderer.values, valuesOf(fresh));
}
#endif
} // namespace

TEST(StateCorpusReplay, EveryCorpusFileRestoresSafely)
{
    const auto files = corpusFiles();
    // An empty or missing corpus fails instead of passing with nothing checked.
    ASSERT_FALSE(files.empty()) << "no corpus in " << corpusDirectory().getFullPathName();

    for (const auto& file : files)
        expectRestoreKeepsItsPromises(readBytes(file), file.getFileName());
}

TEST(StateCorpusReplay, SeededMutationsOfTheCorpusRestoreSafely)
{
    std::vector<Bytes> seeds;
    for (const auto& file : corpusFiles())
        seeds.push_back(readBytes(file));
    // The mutator needs at least one seed to pick from.
    ASSERT_FALSE(seeds.empty());

    BlobMutator mutator(std::move(seeds), mutationSeed);
    for (int i = 0; i < generatedInputCount; ++i)
    {
        const auto input = mutator.next();
        // The name carries the index and seed so a failing input can be generated again.
        expectRestoreKeepsItsPromises(input, "generated input " + juce::String(i) + " (seed " +
                                                 juce::String(mutationSeed) + ")");
    }
}

// Whatever the gate takes, the plug-in saves into a state the gate takes again and that restores
// into itself; the check behind it is the fuzzer's, so the sanitizer replay covers this too.
TEST(StateCorpusReplay, RandomAcceptedDocumentsSaveIntoThemselves)
{
    // Seed plus two keeps these documents apart from the mutation streams.
    AcceptedDocumentMaker maker(mutationSeed + 2);
    for (int i = 0; i < generatedInputCount / 4; ++i)
    {
        const auto input = maker.next();
        const auto name =
            "accepted document " + juce::String(i) + " (seed " + juce::String(mutationSeed + 2) + ")";
        const auto reading =
            corvath::readStateBlob(input.data(), input.size(), juce::Identifier(corvath::stateTreeType));
        // Every generated document must pass the gate; if one does not, its text is printed
        // without the 8-byte header and closing zero.
        ASSERT_TRUE(reading.isRestorable()) << name << ": " << reading.refusal << "\n"
                                            << std::string(input.begin() + 8, input.end() - 1);
        expectRestoreKeepsItsPromises(input, name);
    }
}

#if CORVATH_CHECKS_RENDERER_PRESETS
TEST(PresetGate, RendererTakesExactlyThePresetsThePluginRestores)
{
    const juce::TemporaryFile scratch(".bin");
    // Seed plus one gives this test its own stream of mutations.
    BlobMutator mutator(corpusSeeds(), mutationSeed + 1);

    // All corpus files first, then 400 mutations, all sharing one scratch file.
    for (const auto& file : corpusFiles())
        expectRendererAgreesWithPlugin(readBytes(file), scratch.getFile(), file.getFileName());
    for (int i = 0; i < 400; ++i)
        expectRendererAgreesWithPlugin(mutator.next(), scratch.getFile(), "mutation " + juce::String(i));
}

TEST(PresetGate, RefusesDamagedTextNamingTheDamage)
{
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    const std::string five = "<PARAM id=\"punch\" value=\"50.0\"/><PARAM id=\"speed\" value=\"0.0\"/>"
                             "<PARAM id=\"release\" value=\"5.0\"/><PARAM id=\"input\" value=\"0.0\"/>"
                             "<PARAM id=\"output\" value=\"0.0\"/>";
    struct Case
    {
        const char* what;
        std::string text;
        const char* reason;
    };
    // Each case pairs damaged text with a phrase the refusal must contain; each is also checked
    // for agreement with the plug-in.
    const Case cases[] = {
        {"a character cut off at the end", declaration + "<PARAMETERS>" + five + "</PARAMETERS>\xc3",
         "not valid UTF-8"},
        {"a character cut off inside a value",
         declaration + "<PARAMETERS><PARAM id=\"punch\" value=\"5\xc3\"/></PARAMETERS>", "not valid UTF-8"},
        {"a repeated attribute",
         declaration + "<PARAMETERS><PARAM id=\"punch\" value=\"50.0\" value=\"0.0\"/></PARAMETERS>",
         "repeats its attribute \"value\""},
        // The framework's XML reader never returns from this one.
        {"a processing instruction followed by text",
         declaration + "<PARAMETERS><PARAM id=\"punch\" value=\"50.0\"><?p?>x</PARAM></PARAMETERS>",
         "processing instruction"},
    };

    const juce::TemporaryFile scratch(".bin");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto blob = blobWithText(c.text);
        expectRendererAgreesWithPlugin(blob, scratch.getFile(), c.what);
        // Loaded a second time to read the refusal message itself.
        EXPECT_THAT(loadAsRendererPreset(blob, scratch.getFile()).message.toStdString(),
                    ::testing::HasSubstr(c.reason));
    }

    // The same text without the damage is taken, holding punch 50.
    const auto intact = loadAsRendererPreset(
        blobWithText(declaration + "<PARAMETERS>" + five + "</PARAMETERS>"), scratch.getFile());
    // The intact text must load, which shows the refusals above come from the damage alone.
    ASSERT_TRUE(intact.accepted) << intact.message;
    EXPECT_EQ(intact.values[0], 50.0f);
}
#endif
