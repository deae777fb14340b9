#include "settings/Preset.h"

#include "PluginProcessor.h"
#include "StateBlob.h"
#include "common/CliError.h"
#include "posix/PendingFile.h"

namespace corvath::cli
{
juce::MemoryBlock loadPreset(const juce::File& file)
{
    if (file.isDirectory())
        throw processingFailure("cannot use preset " + quoted(file) + ": it is a folder");
    if (!file.existsAsFile())
        throw processingFailure("cannot use preset " + quoted(file) + ": it does not exist");

    juce::MemoryBlock blob;
    if (!file.loadFileAsData(blob))
        throw processingFailure("cannot use preset " + quoted(file) + ": it cannot be read");

    // The plug-in's own gate: a preset is used exactly when the plug-in would restore it.
    const auto reading = readStateBlob(blob.getData(), blob.getSize(), juce::Identifier(stateTreeType));
    if (!reading.isRestorable())
        throw processingFailure("cannot use preset " + quoted(file) + ": " + reading.refusal);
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
