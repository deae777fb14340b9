/*
 * Turns a state blob into text as its decimal size, a dot, then one alphabet character per six
 * bits, and reads such text back. Bits are taken from the lowest bit of each byte first, and the
 * last character is padded with zero bits. The reader accepts only the exact form the writer
 * produces.
 */
#include "lv2/OlderProjectsStateString.h"

namespace corvath::lv2
{
namespace
{
constexpr char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
constexpr size_t bitsPerCharacter = 6;

int valueOf(char character) noexcept
{
    // A linear search; any character outside the alphabet gives -1, which the reader refuses.
    for (int value = 0; value < 64; ++value)
        if (alphabet[value] == character)
            return value;
    return -1;
}

size_t charactersFor(size_t numBytes) noexcept
{
    // Rounds up to whole characters: 2 bytes are 16 bits, so (16 + 5) / 6 = 3 characters, the last
    // one carrying 2 padding bits.
    return (numBytes * 8 + bitsPerCharacter - 1) / bitsPerCharacter;
}
} // namespace

juce::String writeOlderProjectsStateString(const juce::MemoryBlock& blob)
{
    juce::String text(static_cast<juce::uint64>(blob.getSize()));
    text << '.';
    const auto* bytes = static_cast<const uint8_t*>(blob.getData());
    for (size_t character = 0; character < charactersFor(blob.getSize()); ++character)
    {
        int value = 0;
        for (size_t bit = 0; bit < bitsPerCharacter; ++bit)
        {
            const auto position = character * bitsPerCharacter + bit;
            // Positions past the blob's last byte add no bit, so the final character's padding
            // stays zero.
            if (position / 8 < blob.getSize() && (bytes[position / 8] >> (position % 8) & 1) != 0)
                value |= 1 << bit;
        }
        text << alphabet[value];
    }
    return text;
}

std::optional<juce::MemoryBlock> readOlderProjectsStateString(const char* text, size_t length,
                                                              size_t maximumSize)
{
    // The host stores the string with its terminating zero; it is not part of the text.
    if (length > 0 && text[length - 1] == '\0')
        --length;

    size_t position = 0;
    size_t size = 0;
    for (; position < length && text[position] >= '0' && text[position] <= '9'; ++position)
    {
        size = size * 10 + static_cast<size_t>(text[position] - '0');
        // Checked after each digit, so a long run of digits is refused before size can overflow.
        if (size > maximumSize)
            return std::nullopt;
    }
    // At least one digit must come first, and a dot must follow the digits.
    if (position == 0 || position >= length || text[position] != '.')
        return std::nullopt;
    ++position;
    // The character count must match the size exactly, so extra or missing characters are refused.
    if (length - position != charactersFor(size))
        return std::nullopt;

    // Zero-filled, because the loop below only sets bits and never clears them.
    juce::MemoryBlock blob(size, true);
    auto* bytes = static_cast<uint8_t*>(blob.getData());
    for (size_t character = 0; position < length; ++position, ++character)
    {
        const int value = valueOf(text[position]);
        if (value < 0)
            return std::nullopt;
        for (size_t bit = 0; bit < bitsPerCharacter; ++bit)
        {
            const auto target = character * bitsPerCharacter + bit;
            if ((value >> bit & 1) == 0)
                continue;
            // The last character's bits past the blob's end must be zero, as the writer leaves them.
            if (target / 8 >= size)
                return std::nullopt;
            bytes[target / 8] = static_cast<uint8_t>(bytes[target / 8] | 1u << (target % 8));
        }
    }
    return blob;
}
} // namespace corvath::lv2
