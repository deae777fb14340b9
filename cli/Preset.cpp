/*
 * Reads and writes preset files holding the plug-in's saved state. loadPreset checks the path,
 * loads the bytes and refuses them with the specific reason reasonToRefuse finds. savePreset
 * applies the settings to a fresh processor, takes its state blob and writes it to a temporary
 * file that is moved into place only after it was written in full.
 */
#include "Preset.h"

#include "CliError.h"
#include "PendingFile.h"

namespace corvath::cli
{
namespace
{
constexpr size_t headerSize = 8;
constexpr size_t minimumSize = headerSize + 1; // the header and the text's terminating zero

// The same checks, in the same order, as the framework's reading of a state blob; only
// here each one says what is wrong.
juce::String reasonToRefuse(const juce::MemoryBlock& blob)
{
    if (blob.getSize() < minimumSize)
        return "too short to hold the plug-in's settings";

    // Reads two 32-bit ints from the blob's start: the marker, then the length field.
    juce::MemoryInputStream header(blob, false);
    // readInt reads little-endian, so the marker is built with littleEndianInt to compare the same
    // four bytes.
    if (header.readInt() != static_cast<int>(juce::ByteOrder::littleEndianInt("VC2!")))
        return "not a Corvath Transient Designer preset (it does not start with \"VC2!\")";
    if (header.readInt() <= 0)
        return "damaged: its length field is zero or negative";

    const auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), static_cast<int>(blob.getSize()));
    if (xml == nullptr)
        return "damaged: its settings text is not well-formed XML";

    // The expected root tag comes from a fresh processor's parameter state, so it follows whatever
    // type the plug-in uses.
    TarvikAudioProcessor reference;
    if (!xml->hasTagName(reference.parameters.state.getType()))
        return "not a Corvath Transient Designer preset: it holds <" + xml->getTagName() + "> instead of <" +
               reference.parameters.state.getType().toString() + ">";
    return {};
}
} // namespace

juce::MemoryBlock loadPreset(const juce::File& file)
{
    if (file.isDirectory())
        throw processingFailure("cannot use preset " + quoted(file) + ": it is a folder");
    if (!file.existsAsFile())
        throw processingFailure("cannot use preset " + quoted(file) + ": it does not exist");

    juce::MemoryBlock blob;
    if (!file.loadFileAsData(blob))
        throw processingFailure("cannot use preset " + quoted(file) + ": it cannot be read");

    const auto reason = reasonToRefuse(blob);
    if (reason.isNotEmpty())
        throw processingFailure("cannot use preset " + quoted(file) + ": " + reason);
    return blob;
}

void savePreset(const juce::File& file, const ParameterSettings& settings, bool replaceExisting)
{
    refuseToReplace(file, replaceExisting);

    TarvikAudioProcessor processor;
    settings.applyTo(processor);
    juce::MemoryBlock blob;
    processor.getStateInformation(blob);

    PendingFile pending(file);
    {
        juce::FileOutputStream stream(pending.temporaryFile());
        const bool written = stream.openedOk() && stream.write(blob.getData(), blob.getSize());
        // Flushing before the status check catches a failure that only shows when buffered bytes
        // reach the file.
        stream.flush();
        if (!written || stream.getStatus().failed())
            throw processingFailure("cannot write preset " + quoted(file) + ": " +
                                    stream.getStatus().getErrorMessage());
    }
    pending.commit(replaceExisting);
}
} // namespace corvath::cli
