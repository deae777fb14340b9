// The built VST3 bundle's component state, handed straight to IComponent::setState as a host hands
// it over from a project file or preset. Behind the plug-in's own blob the framework's client keeps a
// trailer: a 64-bit zero, its private data (a tree holding the bypass), that data's 64-bit size and
// the identifier "JUCEPrivateData". A project file can hold any bytes there, and none of them may
// take the host down.

#include "HostedPlugin.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

using namespace corvath::host;

namespace juce
{
// A failed comparison shows the states' bytes rather than the blocks' addresses.
static void PrintTo(const MemoryBlock& block, std::ostream* out)
{
    *out << block.getSize()
         << " bytes: " << String::toHexString(block.getData(), static_cast<int>(block.getSize()));
}
} // namespace juce

namespace
{
const double sampleRate = 44100.0;
const int blockSize = 256;
const char trailerIdentifier[] = "JUCEPrivateData";
const size_t identifierSize = sizeof(trailerIdentifier) - 1;
const size_t sizeFieldSize = sizeof(std::uint64_t);

Steinberg::Vst::IComponent& componentOf(juce::AudioPluginInstance& plugin)
{
    struct ComponentFinder : juce::ExtensionsVisitor
    {
        void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } finder;
    plugin.getExtensions(finder);
    jassert(finder.component != nullptr);
    return *finder.component;
}

juce::MemoryBlock componentState(juce::AudioPluginInstance& plugin)
{
    Steinberg::MemoryStream stream;
    if (componentOf(plugin).getState(&stream) != Steinberg::kResultOk)
        return {};
    return juce::MemoryBlock(stream.getData(), static_cast<size_t>(stream.getSize()));
}

void loadComponentState(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    // Exactly the bytes of the state and no more, so that a read past them is an overflow that the
    // sanitizer build reports.
    juce::MemoryBlock bytes(state);
    Steinberg::MemoryStream stream(bytes.getData(), static_cast<Steinberg::TSize>(bytes.getSize()));
    componentOf(plugin).setState(&stream);
}

juce::MemoryBlock withSizeField(juce::MemoryBlock state, std::uint64_t privateDataSize)
{
    auto* field = static_cast<char*>(state.getData()) + state.getSize() - identifierSize - sizeFieldSize;
    for (size_t byte = 0; byte < sizeFieldSize; ++byte)
        field[byte] = static_cast<char>((privateDataSize >> (8 * byte)) & 0xff);
    return state;
}

/** A blob followed by a trailer around the given private data, framed exactly as the client frames it. */
juce::MemoryBlock withPrivateData(const juce::MemoryBlock& blob, const juce::MemoryBlock& privateData)
{
    juce::MemoryOutputStream out;
    out.write(blob.getData(), blob.getSize());
    out.writeInt64(0);
    out.write(privateData.getData(), privateData.getSize());
    out.writeInt64(static_cast<juce::int64>(privateData.getSize()));
    out.write(trailerIdentifier, identifierSize);
    return out.getMemoryBlock();
}

/** The start of a private-data tree as the client writes it: its type and a bypass that is on. */
void writeTreeWithBypassOn(juce::MemoryOutputStream& out)
{
    out.writeString(trailerIdentifier);
    out.writeCompressedInt(1);
    out.writeString("Bypass");
    juce::var(true).writeToStream(out);
}

juce::MemoryBlock treeNestedDeep(int depth)
{
    juce::MemoryOutputStream out;
    writeTreeWithBypassOn(out);
    for (int level = 0; level < depth; ++level)
    {
        out.writeCompressedInt(1); // one child, which has no properties
        out.writeString("A");
        out.writeCompressedInt(0);
    }
    out.writeCompressedInt(0);
    return out.getMemoryBlock();
}

juce::MemoryBlock treeAnnouncingChildren(int count)
{
    juce::MemoryOutputStream out;
    writeTreeWithBypassOn(out);
    out.writeCompressedInt(count);
    return out.getMemoryBlock();
}

juce::MemoryBlock treeAnnouncingABinaryBypass(int bytes)
{
    juce::MemoryOutputStream out;
    out.writeString(trailerIdentifier);
    out.writeCompressedInt(1);
    out.writeString("Bypass");
    out.writeCompressedInt(bytes);
    out.writeByte(8); // the framework's marker for a binary value
    out.writeInt(1);
    out.writeCompressedInt(0);
    return out.getMemoryBlock();
}

/** A private-data tree whose count of properties is the most negative number, which the
    framework's own reader negates. */
juce::MemoryBlock treeCountingTheMostNegativeNumberOfProperties()
{
    juce::MemoryOutputStream out;
    out.writeString(trailerIdentifier);
    out.writeByte(static_cast<char>(0x84)); // negative, four bytes
    out.writeInt(std::numeric_limits<int>::min());
    out.writeCompressedInt(0);
    return out.getMemoryBlock();
}

juce::MemoryBlock withByteSet(juce::MemoryBlock state, size_t offset, char value)
{
    static_cast<char*>(state.getData())[offset] = value;
    return state;
}

juce::MemoryBlock bytesOf(const char* text)
{
    return juce::MemoryBlock(text, std::strlen(text));
}

class Vst3ComponentState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        under = vst3Format();
        ASSERT_TRUE(under.installed || under.bundle.exists())
            << under.bundle.getFullPathName() << " was not built";
        format = under.createFormat();
        const auto found = scan(*format, under);
        ASSERT_TRUE(found.has_value());
        description = *found;

        // The states the bundle writes: a new instance's, then changed values with the bypass off
        // and on. The bypass lives in the trailer's private data, the values in the plug-in's blob.
        const auto plugin = preparedInstance();
        ASSERT_NE(plugin, nullptr);
        const juce::AudioBuffer<float> silence(2, blockSize);
        processThrough(*plugin, under, silence, blockSize, {});
        byDefault = componentState(*plugin);
        const std::vector<ParameterChange> changes{
            {0, 0, 40.0f}, {0, 1, 25.0f}, {0, 2, 120.0f}, {0, 3, -6.0f}, {0, 4, 3.0f}};
        processThrough(*plugin, under, silence, blockSize, changes);
        changed = componentState(*plugin);
        plugin->getBypassParameter()->setValueNotifyingHost(1.0f);
        processThrough(*plugin, under, silence, blockSize, {});
        changedAndBypassed = componentState(*plugin);

        ASSERT_TRUE(leadingPluginBlob(byDefault).has_value());
        ASSERT_NE(changed, byDefault);
        ASSERT_NE(changedAndBypassed, changed) << "the bypass should be saved with the state";
    }

    std::unique_ptr<juce::AudioPluginInstance> preparedInstance()
    {
        auto plugin = instantiate(*format, description, sampleRate, blockSize);
        if (plugin == nullptr || !setChannels(*plugin, 2))
            return nullptr;
        plugin->prepareToPlay(sampleRate, blockSize);
        return plugin;
    }

    FormatUnderTest under;
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription description;
    juce::MemoryBlock byDefault, changed, changedAndBypassed;
};

} // namespace

TEST_F(Vst3ComponentState, EveryStateTheBundleWritesLoadsBackByteForByte)
{
    struct Case
    {
        const char* what;
        const juce::MemoryBlock& before;
        juce::MemoryBlock loaded;
        const juce::MemoryBlock& expected;
    };
    // The plug-in's blob alone, as a state saved without the trailer holds it, leaves the bypass
    // as it was.
    const Case cases[] = {
        {"the default state", changed, byDefault, byDefault},
        {"the default blob without the trailer", changed, *leadingPluginBlob(byDefault), byDefault},
        {"changed values with the bypass off", byDefault, changed, changed},
        {"changed values with the bypass on", byDefault, changedAndBypassed, changedAndBypassed},
        {"changed values without the trailer", byDefault, *leadingPluginBlob(changedAndBypassed), changed},
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.what);
        const auto plugin = preparedInstance();
        ASSERT_NE(plugin, nullptr);
        loadComponentState(*plugin, row.before);
        ASSERT_EQ(componentState(*plugin), row.before);

        loadComponentState(*plugin, row.loaded);
        EXPECT_EQ(componentState(*plugin), row.expected);
    }
}

// Every row keeps the plug-in's blob intact and so restores the saved values. The bypass comes
// with them only where the trailer fits inside the state and its private data is a tree of the
// kind the client writes; anywhere else the trailer's bytes are the plug-in's to judge, and the
// bypass stays as it was.
TEST_F(Vst3ComponentState, AnyTrailerLeavesTheHostRunningWithTheSavedValues)
{
    const auto blob = *leadingPluginBlob(changedAndBypassed);
    const size_t trailerFraming = identifierSize + 2 * sizeFieldSize;
    const std::uint64_t privateDataSize = changedAndBypassed.getSize() - blob.getSize() - trailerFraming;
    const std::uint64_t wholeBlock = changedAndBypassed.getSize() - trailerFraming;

    struct Case
    {
        const char* what;
        juce::MemoryBlock state;
        bool bypassRestored;
    };
    const Case cases[] = {
        {"the trailer as saved", changedAndBypassed, true},
        {"a private-data size of 0", withSizeField(changedAndBypassed, 0), false},
        {"a size inside the private data", withSizeField(changedAndBypassed, privateDataSize / 2), false},
        {"a size that takes in the whole block", withSizeField(changedAndBypassed, wholeBlock), false},
        {"a size one past the block", withSizeField(changedAndBypassed, wholeBlock + 1), false},
        {"a size of 2^32 + 256", withSizeField(changedAndBypassed, (std::uint64_t{1} << 32) + 256), false},
        {"a size of 2^64 - 1", withSizeField(changedAndBypassed, ~std::uint64_t{0}), false},
        {"private data that is not a tree", withPrivateData(blob, bytesOf("not a tree, and no zero byte")),
         false},
        {"private data nested 200,000 deep", withPrivateData(blob, treeNestedDeep(200000)), false},
        {"private data announcing 2^31 - 1 children",
         withPrivateData(blob, treeAnnouncingChildren(0x7fffffff)), false},
        {"private data announcing a gigabyte of bypass",
         withPrivateData(blob, treeAnnouncingABinaryBypass(1 << 30)), false},
        {"an identifier with nothing before it", bytesOf(trailerIdentifier), false},
        {"a size that fits behind a word that is not zero",
         withByteSet(changedAndBypassed, blob.getSize(), 1), false},
        {"private data counting the most negative number of properties",
         withPrivateData(blob, treeCountingTheMostNegativeNumberOfProperties()), false},
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.what);
        const auto plugin = preparedInstance();
        ASSERT_NE(plugin, nullptr);
        ASSERT_EQ(componentState(*plugin), byDefault);

        loadComponentState(*plugin, row.state);
        const bool keepsDefaults = row.state.getSize() < blob.getSize();
        EXPECT_EQ(componentState(*plugin), keepsDefaults        ? byDefault
                                           : row.bypassRestored ? changedAndBypassed
                                                                : changed);
    }
}
