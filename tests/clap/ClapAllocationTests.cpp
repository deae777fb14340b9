// The audio thread never allocates: every allocation this program makes, the loaded .clap's
// included, passes through the C library's allocator, which is replaced here by a counting one.
// The count is per thread, so the framework's own threads do not disturb it.

#include "ClapTestHost.h"

#include <JuceHeader.h>

#include <gtest/gtest.h>

#include <cstddef>

#if defined(__GLIBC__)
extern "C"
{
    void* __libc_malloc(size_t size);
    void* __libc_calloc(size_t count, size_t size);
    void* __libc_realloc(void* memory, size_t size);
    void* __libc_memalign(size_t alignment, size_t size);
    void __libc_free(void* memory);
}

namespace
{
thread_local bool countingAllocations = false;
thread_local int allocationCount = 0;

void noteAllocation() noexcept
{
    if (countingAllocations)
        ++allocationCount;
}
} // namespace

// operator new, the framework's HeapBlock and the C library all end here.
extern "C"
{
    void* malloc(size_t size)
    {
        noteAllocation();
        return __libc_malloc(size);
    }

    void* calloc(size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc(count, size);
    }

    void* realloc(void* memory, size_t size)
    {
        noteAllocation();
        return __libc_realloc(memory, size);
    }

    void* memalign(size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign(alignment, size);
    }

    void* aligned_alloc(size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign(alignment, size);
    }

    int posix_memalign(void** memory, size_t alignment, size_t size)
    {
        noteAllocation();
        *memory = __libc_memalign(alignment, size);
        return *memory != nullptr ? 0 : 12; // ENOMEM
    }

    void free(void* memory)
    {
        __libc_free(memory);
    }
}

using namespace corvath::clap::test;

TEST(ClapAllocations, ProcessAndActiveFlushAllocateNothing)
{
    const LoadedClap library(CORVATH_CLAP_FILE);
    const std::string id = std::string(JUCE_STRINGIFY(JucePlugin_CFBundleIdentifier)) + ".stereo";
    TestHost host;
    ClapInstance plugin(library, host, id.c_str());
    constexpr uint32_t blockSize = 512;
    ASSERT_TRUE(plugin.activate(44100.0, blockSize));

    // Everything the calls below take is made before counting starts, as a host prepares its
    // buffers and event lists; the first block has run once.
    std::vector<float> left(blockSize, 0.25f), right(blockSize, -0.125f);
    float* channels[2] = {left.data(), right.data()};
    clap_audio_buffer_t buffer{channels, nullptr, 2, 0, 0};
    std::vector<InputEvents> events(8);
    for (uint32_t block = 0; block < events.size(); ++block)
        for (uint32_t frame = 0; frame < blockSize; frame += 97)
            events[block].setValue(frame, frame % 5, 10.0 + block);
    OutputEvents sent;
    InputEvents flushed;
    flushed.setValue(0, 4, -3.0);
    const auto& params = plugin.params();

    clap_process_t call{};
    call.frames_count = blockSize;
    call.audio_inputs = &buffer;
    call.audio_outputs = &buffer;
    call.audio_inputs_count = 1;
    call.audio_outputs_count = 1;
    call.out_events = sent.list();
    call.in_events = events[0].list();
    ASSERT_EQ(plugin.plugin().process(&plugin.plugin(), &call), CLAP_PROCESS_CONTINUE);
    std::vector<const clap_input_events_t*> lists;
    for (const auto& list : events)
        lists.push_back(list.list());
    const auto* flushList = flushed.list();

    countingAllocations = true;
    allocationCount = 0;
    for (const auto* list : lists)
    {
        call.in_events = list;
        plugin.plugin().process(&plugin.plugin(), &call);
    }
    params.flush(&plugin.plugin(), flushList, call.out_events);
    countingAllocations = false;

    EXPECT_EQ(allocationCount, 0);
}
#endif
