#include "settings/Preset.h"

#include "PluginProcessor.h"
#include "common/CliError.h"
#include "posix/BoundedRead.h"
#include "posix/PendingFile.h"
#include "state/StateBlob.h"
#include "state/StateText.h"

namespace corvath::cli
{
juce::MemoryBlock loadPreset(const juce::File& file)
{
    // Read from a file or a pipe alike: --preset <(...) and --preset /dev/stdin work too.
    // Anything longer than the gate could accept is refused before it is all in memory.
    const auto bytes = readUpTo(file, largestStateBlobBytes,
                                juce::String(static_cast<int>(StateTextLimits::maximumBytes >> 20)) +
                                    " MiB of text and its header",
                                "cannot use preset " + quoted(file));
    const juce::MemoryBlock blob(bytes.data(), bytes.size());

    // The plug-in's own gate: a preset is used exactly when the plug-in would restore it.
    const auto reading = readStateBlob(blob.getData(), blob.getSize(), juce::Identifier(stateTreeType));
    if (!reading.isRestorable())
        throw processingFailure("cannot use preset " + quoted(file) + ": " + reading.refusal);

    // Restored once here, before any file starts: a preset that passes the check but that the
    // plug-in cannot apply fails the run now, named, instead of failing every file of a batch
    // (and every failure report that would apply it again).
    try
    {
        TarvikAudioProcessor processor;
        processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    }
    catch (const std::exception& error)
    {
        throw processingFailure("cannot use preset " + quoted(file) + ": the plug-in cannot restore it (" +
                                juce::String::fromUTF8(error.what()) + ")");
    }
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
        stream.flush();
        if (!written || stream.getStatus().failed())
            throw processingFailure("cannot write preset " + quoted(file) + ": " +
                                    stream.getStatus().getErrorMessage());
    }
    pending.commit(replaceExisting);
}
} // namespace corvath::cli
