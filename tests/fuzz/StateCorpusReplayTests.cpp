#include "StateRestoreCheck.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

// Replays the state fuzzer's corpus and a fixed, seeded batch of mutations of it through the
// same checks the fuzzer makes. Bounded by count, never by time, so a run is repeatable.
namespace
{
using Bytes = std::vector<uint8_t>;

constexpr uint32_t mutationSeed = 0xC0A7A7u;
constexpr int generatedInputCount = 2000;

juce::File corpusDirectory()
{
    return juce::File(CORVATH_STATE_CORPUS_DIR);
}

std::vector<juce::File> corpusFiles()
{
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
    BlobMutator(std::vector<Bytes> seedsToUse, uint32_t seed) : seeds(std::move(seedsToUse)), random(seed) {}

    Bytes next()
    {
        Bytes bytes = pick(seeds);
        const int edits = uniform(1, 4);
        for (int i = 0; i < edits; ++i)
            mutate(bytes);
        return bytes;
    }

private:
    void mutate(Bytes& bytes)
    {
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
        if (!bytes.empty())
            bytes[index(bytes.size())] ^= static_cast<uint8_t>(1u << uniform(0, 7));
    }

    void truncate(Bytes& bytes) { bytes.resize(index(bytes.size() + 1)); }

    void overwriteLengthField(Bytes& bytes)
    {
        static constexpr std::array<uint32_t, 7> lengths{0u,          1u,          9u,  0x7FFFFFFFu,
                                                         0x80000000u, 0xFFFFFFFFu, 222u};
        if (bytes.size() < 8)
            return;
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
        const int skips = uniform(0, 4);
        for (int i = 0; i < skips && start != bytes.end(); ++i)
            start = std::search(start + 1, bytes.end(), attribute.begin(), attribute.end());
        if (start == bytes.end())
            return;

        const auto textBegin = start + static_cast<std::ptrdiff_t>(attribute.size());
        const auto textEnd = std::find(textBegin, bytes.end(), static_cast<uint8_t>('"'));
        const auto& replacement = pick(values);
        const auto offset = textBegin - bytes.begin();
        bytes.erase(textBegin, textEnd);
        bytes.insert(bytes.begin() + offset, replacement.begin(), replacement.end());
    }

    void spliceWithAnotherSeed(Bytes& bytes)
    {
        const Bytes& other = pick(seeds);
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
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(index(bytes.size() + 1)), token.begin(),
                     token.end());
    }

    void eraseRange(Bytes& bytes)
    {
        if (bytes.empty())
            return;
        const size_t first = index(bytes.size());
        const size_t count = index(bytes.size() - first) + 1;
        bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(first),
                    bytes.begin() + static_cast<std::ptrdiff_t>(first + count));
    }

    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

    size_t index(size_t size)
    {
        return size == 0 ? 0 : std::uniform_int_distribution<size_t>(0, size - 1)(random);
    }

    template <typename Container> const typename Container::value_type& pick(const Container& items)
    {
        return items[index(items.size())];
    }

    std::vector<Bytes> seeds;
    std::mt19937 random;
};
} // namespace

TEST(StateCorpusReplay, EveryCorpusFileRestoresSafely)
{
    const auto files = corpusFiles();
    ASSERT_FALSE(files.empty()) << "no corpus in " << corpusDirectory().getFullPathName();

    for (const auto& file : files)
        expectRestoreKeepsItsPromises(readBytes(file), file.getFileName());
}

TEST(StateCorpusReplay, SeededMutationsOfTheCorpusRestoreSafely)
{
    std::vector<Bytes> seeds;
    for (const auto& file : corpusFiles())
        seeds.push_back(readBytes(file));
    ASSERT_FALSE(seeds.empty());

    BlobMutator mutator(std::move(seeds), mutationSeed);
    for (int i = 0; i < generatedInputCount; ++i)
    {
        const auto input = mutator.next();
        expectRestoreKeepsItsPromises(input, "generated input " + juce::String(i) + " (seed " +
                                                 juce::String(mutationSeed) + ")");
    }
}
