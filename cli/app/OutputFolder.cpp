#include "app/OutputFolder.h"

#include "common/CliError.h"

namespace corvath::cli
{
void createOutputFolder(const juce::File& folder)
{
    if (folder.existsAsFile())
        throw processingFailure("cannot write into " + quoted(folder) + ": it is a file, not a folder");
    if (const auto result = folder.createDirectory(); result.failed())
        throw processingFailure("cannot create the folder " + quoted(folder) + ": " +
                                result.getErrorMessage());
}
} // namespace corvath::cli
