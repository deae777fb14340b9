/*
 * Builds the text printed for --help and --version, and the one-line hint that points to the help.
 * The help is mostly fixed raw-string text, but three pieces are generated: the parameter option
 * lines come from the parameters' definition table, and the read and written extension lists and
 * the --format choices come from AudioFileFormats. Those parts of the help therefore follow the
 * tables without being edited by hand. The generated lines use the same columns as the fixed text
 * around them.
 */
#include "app/HelpText.h"

#include "audio/AudioFileFormats.h"
#include "settings/ParameterSettings.h"

namespace corvath::cli
{
namespace
{
// Each parameter's option and range are padded to 18 characters after a 6-space indent, so its
// description starts at column 25, the same column the fixed option lines in helpText() use.
constexpr int optionColumnWidth = 18;

// "      --release 5..300  release time of the detectors in ms (default 5)", one line per
// parameter, from the parameters' own table.
juce::String parameterOptionLines()
{
    juce::String lines;
    for (const auto& definition : parameterDefinitions())
    {
        // The option name followed by its range, for example "--release 5..300", which makes up
        // the left column.
        const auto option = optionName(definition) + " " + rangeText(definition);
        const auto unit = printedUnitSuffix(definition);
        // When a parameter has no printed unit, the " in ..." part is left out, and only the help
        // text and the default follow.
        lines << "      " << option.paddedRight(' ', optionColumnWidth) << definition.help
              << (unit.isEmpty() ? juce::String() : " in" + unit) << " (default "
              << juce::String(definition.defaultValue) << ")\n";
    }
    return lines;
}

// The extensions of the names the renderer reads and writes. The manual and the shell
// completion take their lists from these two lines.
// One "read" or "written" line, carried on to lines indented under its first extension when
// the list would pass 80 columns (the manual and the completion read the continuation too).
juce::String extensionLine(const juce::String& label, const juce::StringArray& extensions)
{
    // Continuation lines are indented 12 spaces. The label ("  read" or "  written") is padded to
    // the same width, so wrapped extensions line up under the first one.
    const juce::String indent = "            ";
    auto text = ("  " + label).paddedRight(' ', indent.length());
    // `text` collects every physical line, while `line` holds only the current one, so the
    // 80-column test measures just the line being built.
    auto line = text;
    for (const auto& extension : extensions)
    {
        // An extension is first only while nothing follows the label, so the first extension gets
        // no leading space and never wraps.
        const bool first = line.length() == indent.length();
        // For example, with the line at 76 characters, appending ".flac" needs 76 + 1 + 5 = 82 >
        // 80. The extension then starts a new line after the 12-space indent, with no separating
        // space.
        if (!first && line.length() + 1 + extension.length() > 80)
        {
            text += "\n" + indent;
            line = indent;
        }
        else if (!first)
        {
            text += " ";
            line += " ";
        }
        text += extension;
        line += extension;
    }
    return text + "\n";
}

juce::String extensionLines()
{
    // One AudioFileFormats supplies both lists, so the read and written lines come from the same
    // registration.
    AudioFileFormats formats;
    return extensionLine("read", formats.readableExtensions()) +
           extensionLine("written", formats.writableExtensions());
}

// The values --format takes: the extensions written, without their dot.
juce::String formatChoices()
{
    auto extensions = AudioFileFormats().writableExtensions();
    for (auto& extension : extensions)
        extension = extension.substring(1);
    // Joined with '|' to match the choice notation of the other options, such as "--bits
    // 16|24|32f".
    return extensions.joinIntoString("|");
}
} // namespace

// Every line fits a terminal of 80 columns.
juce::String helpText()
{
    // The fixed description lines are indented 24 spaces so they line up with the generated
    // parameter lines. The --format choices follow the option on its own line because the
    // generated list can be wider than the left column.
    return R"(Usage: corvath-render IN -o OUT [options]
       corvath-render IN... --out-dir DIR [options]
       ... | corvath-render - -o - [options] | ...
       corvath-render --save-preset FILE [parameter options]
       corvath-render --demo [DIR]

Shapes the transients of audio files with Corvath Transient Designer, exactly
as the plug-in does in a host. Reads and writes WAV, RF64, W64, AIFF, CAF, AU,
FLAC, Ogg Vorbis, Opus and MP3; the output's format follows its extension. The
input is never written, and an output file appears only when it is complete.
'-' as the input reads standard input; -o - writes a WAV stream to standard
output (then every other line goes to stderr).

Names, by extension (a file is read by its content, whatever its name says):
)" + extensionLines() +
           R"(
Output:
  -o, --out FILE        write the result to FILE (one input); - for stdout
      --out-dir DIR     write each result to DIR under its input's name
                        (created if needed; an input whose name gives no
                        format the renderer writes becomes NAME.wav)
      --format )" +
           formatChoices() + R"(
                        with --out-dir: write every result in this format
      --bits 16|24|32f  output sample format (default: 16 for inputs of 8 or
                        16 bits, 32f for float where the format holds it,
                        24 for the rest)
      --quality 0..10   lossy output quality, higher is better (default 6):
                        Ogg Vorbis, Opus and MP3, one quality for one number
      --normalize DBFS  scale each result so that its peak is DBFS (0 or below)
      --plot FILE.png   draw the input, the output and the gain (one input)
  -f, --force           replace existing outputs (never an input)
  -n, --no-clobber      skip inputs whose outputs exist, reported as skipped

Parameters, in the plug-in's units (snapped to the plug-in's steps):
)" + parameterOptionLines() +
           R"(      --preset FILE     start from a preset saved by the plug-in; the
                        options above override it
      --save-preset FILE
                        write the settings as a preset (alone: only that)
      --automate FILE   play parameter moves: lines of TIME PARAMETER VALUE
                        (seconds, a parameter above without --, its units)

Processing:
      --block-size N    samples per block, as a host would use (default 512)
      --multi-mono      one mono processor per channel (for 3 to 256 channels)
  -j, --jobs N          files rendered in parallel (default: number of cores)
  -q, --quiet           no progress bar (shown only when stderr is a terminal);
                        no "wrote preset" line, and the demo lists no files
      --json            one JSON object per file on stdout, not the summary
                        (with -o -: on stderr, then the only thing there)

Other:
      --demo [DIR]      synthesize a drum loop, shape it and draw it into DIR
                        (default demo/)
      --describe        print what hosts see of the plug-in, as JSON
  -h, --help            show this help
      --version         show the version

Exit status: 0 on success; 1 if a file could not be rendered (missing or
unreadable input, unusable preset, existing output without --force,
unwritable output) or every file was rendered but standard output could not
take the report (a closed pipe, a full disk); 2 if the command line is wrong
('-' or -o - at a terminal too). In a batch every file is attempted; 1 means
some failed. Interrupted by a signal, it ends by that signal once cleaned up
(the shell shows 130 after Ctrl-C, 143 after SIGTERM).)";
}

juce::String versionText()
{
    // JucePlugin_VersionString is a string literal, so the adjacent literals are joined at compile
    // time into one string.
    return "corvath-render (Tamsinor Corvath Transient Designer) " JucePlugin_VersionString;
}

juce::String usageHint()
{
    return "Try 'corvath-render --help' for more information.";
}
} // namespace corvath::cli
