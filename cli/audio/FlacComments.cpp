/*
 * Appends one NAME=value Vorbis comment to a FLAC file through libFLAC's metadata chain, which
 * reads and writes an already open stdio FILE through the callbacks here. addFlacComment reads the
 * chain, finds or creates the comment block and appends the entry. It writes in place when padding
 * can take the growth; otherwise libFLAC writes a whole new file to an anonymous temporary file,
 * and copyOver copies that back over the original. The unique_ptr deleters free the chain,
 * iterator and file on each return path.
 */
#include "audio/FlacComments.h"

#include "common/FileNames.h"

#include <FLAC/metadata.h>
#include <cstdio>
#include <memory>
#include <vector>

namespace corvath::cli
{
namespace
{
FILE* fileOf(FLAC__IOHandle handle)
{
    return static_cast<FILE*>(handle);
}

size_t readFile(void* destination, size_t size, size_t count, FLAC__IOHandle handle)
{
    return std::fread(destination, size, count, fileOf(handle));
}

size_t writeFile(const void* source, size_t size, size_t count, FLAC__IOHandle handle)
{
    return std::fwrite(source, size, count, fileOf(handle));
}

int seekFile(FLAC__IOHandle handle, FLAC__int64 offset, int whence)
{
    return fseeko(fileOf(handle), static_cast<off_t>(offset), whence);
}

FLAC__int64 tellFile(FLAC__IOHandle handle)
{
    return ftello(fileOf(handle));
}

int atEndOfFile(FLAC__IOHandle handle)
{
    return std::feof(fileOf(handle));
}

// There is no close callback, so the FILE stays owned by the unique_ptr that opened it and is
// closed exactly once.
const FLAC__IOCallbacks fileCallbacks{readFile, writeFile, seekFile, tellFile, atEndOfFile, nullptr};

struct ChainDeleter
{
    void operator()(FLAC__Metadata_Chain* chain) const { FLAC__metadata_chain_delete(chain); }
};
struct IteratorDeleter
{
    void operator()(FLAC__Metadata_Iterator* iterator) const { FLAC__metadata_iterator_delete(iterator); }
};
struct FileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};

// The chain's comment block, one appended after its last block if it has none.
FLAC__StreamMetadata* commentBlockOf(FLAC__Metadata_Chain* chain)
{
    std::unique_ptr<FLAC__Metadata_Iterator, IteratorDeleter> blocks(FLAC__metadata_iterator_new());
    if (blocks == nullptr)
        return nullptr;
    // Initialising puts the iterator on the first block, so the do-while checks that block before
    // advancing; if no comment block is found, the iterator is left on the last block, where the
    // new block is inserted.
    FLAC__metadata_iterator_init(blocks.get(), chain);
    do
        if (FLAC__metadata_iterator_get_block_type(blocks.get()) == FLAC__METADATA_TYPE_VORBIS_COMMENT)
            return FLAC__metadata_iterator_get_block(blocks.get());
    while (FLAC__metadata_iterator_next(blocks.get()));

    auto* comments = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    // Once it is inserted the chain owns the block; only a failed insert leaves it here to delete.
    if (comments != nullptr && !FLAC__metadata_iterator_insert_block_after(blocks.get(), comments))
    {
        FLAC__metadata_object_delete(comments);
        return nullptr;
    }
    return comments;
}

// The rewritten file, longer than the one it replaces (only comments were added), copied over it.
bool copyOver(FILE* from, FILE* to)
{
    // Both positions are left wherever libFLAC's writes ended, so both files are rewound before
    // copying.
    if (std::fseek(from, 0, SEEK_SET) != 0 || std::fseek(to, 0, SEEK_SET) != 0)
        return false;
    std::vector<char> buffer(1 << 16);
    for (size_t count; (count = std::fread(buffer.data(), 1, buffer.size(), from)) > 0;)
        if (std::fwrite(buffer.data(), 1, count, to) != count)
            return false;
    // The loop also ends on a read error, so ferror tells a failed read apart from reaching the
    // end of the file.
    return std::ferror(from) == 0 && std::fflush(to) == 0;
}
} // namespace

bool addFlacComment(const juce::File& flacFile, const char* name, const juce::String& value)
{
    // "r+b" opens the file for reading and writing without truncating it, since libFLAC rewrites
    // it in place.
    std::unique_ptr<FILE, FileCloser> file(std::fopen(systemPath(flacFile).c_str(), "r+b"));
    std::unique_ptr<FLAC__Metadata_Chain, ChainDeleter> chain(FLAC__metadata_chain_new());
    if (file == nullptr || chain == nullptr ||
        !FLAC__metadata_chain_read_with_callbacks(chain.get(), file.get(), fileCallbacks))
        return false;

    auto* comments = commentBlockOf(chain.get());
    FLAC__StreamMetadata_VorbisComment_Entry entry;
    // The entry is appended without copying, so the comment block takes over the memory that the
    // name/value conversion allocated.
    if (comments == nullptr ||
        !FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, name, value.toRawUTF8()) ||
        !FLAC__metadata_object_vorbiscomment_append_comment(comments, entry, false))
        return false;

    constexpr FLAC__bool usePadding = true;
    // With padding allowed, a temporary file is needed only when the grown metadata no longer fits
    // in the space of the old metadata plus its padding.
    if (!FLAC__metadata_chain_check_if_tempfile_needed(chain.get(), usePadding))
        return FLAC__metadata_chain_write_with_callbacks(chain.get(), usePadding, file.get(),
                                                         fileCallbacks) &&
               std::fflush(file.get()) == 0;
    std::unique_ptr<FILE, FileCloser> rewritten(std::tmpfile());
    return rewritten != nullptr &&
           FLAC__metadata_chain_write_with_callbacks_and_tempfile(
               chain.get(), usePadding, file.get(), fileCallbacks, rewritten.get(), fileCallbacks) &&
           copyOver(rewritten.get(), file.get());
}
} // namespace corvath::cli
