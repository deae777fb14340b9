// Counts heap allocations made on the calling thread while a scope is active, by
// replacing the global allocation functions of this test program.
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#if defined(_WIN32)
#include <malloc.h>
#endif

namespace
{
thread_local bool countingAllocations = false;
thread_local int allocationCount = 0;

void* allocate(std::size_t size)
{
    if (countingAllocations)
        ++allocationCount;
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

// Windows' C runtime has no aligned_alloc, and its aligned blocks must go back through
// _aligned_free rather than free.
void* alignedMalloc(std::size_t size, std::size_t align)
{
#if defined(_WIN32)
    return _aligned_malloc(size == 0 ? 1 : size, align);
#else
    return std::aligned_alloc(align, (size + align - 1) / align * align);
#endif
}

void alignedFree(void* memory)
{
#if defined(_WIN32)
    _aligned_free(memory);
#else
    std::free(memory);
#endif
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (countingAllocations)
        ++allocationCount;
    if (void* memory = alignedMalloc(size, static_cast<std::size_t>(alignment)))
        return memory;
    throw std::bad_alloc();
}

struct AllocationCounter
{
    AllocationCounter()
    {
        allocationCount = 0;
        countingAllocations = true;
    }
    ~AllocationCounter() { countingAllocations = false; }
    int count() const { return allocationCount; }
};
} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept
{
    alignedFree(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept
{
    alignedFree(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
    alignedFree(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept
{
    alignedFree(memory);
}

TEST(RealTime, ProcessBlockAllocatesNothingAfterPreparation)
{
    for (int numChannels : {1, 2})
    {
        SCOPED_TRACE(numChannels);
        TarvikAudioProcessor processor;
        corvath::test::setChannels(processor, numChannels);
        processor.prepareToPlay(48000.0, 512);

        juce::AudioBuffer<float> buffer(numChannels, 512);
        juce::MidiBuffer midi;
        juce::Random random(7);

        for (int block = 0; block < 200; ++block)
        {
            // Automation lands between blocks, as from a host's other thread.
            corvath::test::setParameter(processor, punchID, random.nextFloat() * 100.0f);
            corvath::test::setParameter(processor, releaseID, 5.0f + random.nextFloat() * 295.0f);

            const int numSamples = block % 3 == 0 ? 512 : random.nextInt({0, 512});
            buffer.setSize(numChannels, numSamples, false, false, true);
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < numSamples; ++i)
                    buffer.setSample(c, i, random.nextFloat() * 2.0f - 1.0f);

            AllocationCounter counter;
            processor.processBlock(buffer, midi);
            ASSERT_EQ(counter.count(), 0) << "block " << block;
        }
    }
}

TEST(RealTime, ABlockLongerThanAnnouncedIsProcessedWhole)
{
    TarvikAudioProcessor processor;
    TarvikAudioProcessor reference;
    processor.prepareToPlay(44100.0, 64);
    reference.prepareToPlay(44100.0, 4096);

    std::vector<std::vector<float>> block(2, std::vector<float>(4096));
    for (size_t i = 0; i < block[0].size(); ++i)
        block[0][i] = block[1][i] = (i % 500 < 20) ? 0.8f : 0.01f;

    EXPECT_EQ(corvath::test::processOneBlock(processor, block),
              corvath::test::processOneBlock(reference, block));
}
