// Counts heap allocations made on the calling thread while a scope is active, and makes one of
// them fail on demand, by replacing the global allocation functions of this test program.
#include "SanitizerBuild.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <new>
#include <string>
#if defined(_WIN32)
#include <malloc.h>
#endif

namespace
{
thread_local bool countingAllocations = false;
thread_local int allocationCount = 0;
// The allocation on this thread, counted from 1, that fails; 0 when none does.
thread_local int failingAllocation = 0;

bool nextAllocationFails() noexcept
{
    return failingAllocation > 0 && --failingAllocation == 0;
}

void* allocate(std::size_t size)
{
    if (countingAllocations)
        ++allocationCount;
    if (nextAllocationFails())
        throw std::bad_alloc();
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
    if (nextAllocationFails())
        throw std::bad_alloc();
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

/** Makes the given allocation on this thread, counted from 1, throw std::bad_alloc. */
struct FailingAllocation
{
    explicit FailingAllocation(int which) { failingAllocation = which; }
    ~FailingAllocation() { failingAllocation = 0; }
    bool happened() const { return failingAllocation == 0; }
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

namespace
{
std::array<float, corvath::numParameters> valuesOf(TarvikAudioProcessor& processor)
{
    std::array<float, corvath::numParameters> values{};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = processor.parameters.getRawParameterValue(corvath::parameterDefinitions()[i].id)->load();
    return values;
}

void setNonDefaultValues(TarvikAudioProcessor& processor)
{
    for (const auto& definition : corvath::parameterDefinitions())
    {
        auto* parameter = processor.parameters.getParameter(definition.id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(definition.end));
    }
}

/** Runs the call on a fresh processor with each of the call's own allocations failing in turn,
    until one run fails none, and checks the processor after each run. */
template <typename Call, typename Check>
void failEachAllocationOf(const char* what, Call&& call, Check&& check)
{
    for (int which = 1;; ++which)
    {
        SCOPED_TRACE(std::string(what) + ": allocation " + std::to_string(which) + " fails");
        TarvikAudioProcessor processor;
        setNonDefaultValues(processor);
        bool failed = false;
        {
            FailingAllocation failure(which);
            EXPECT_NO_THROW(call(processor));
            failed = failure.happened();
        }
        check(processor);
        if (!failed)
            return;
    }
}
} // namespace

// A host dies of an exception that unwinds into it. Whichever allocation fails, no entry point
// throws: a save still hands over a state of the current values, a restore that cannot complete
// leaves the processor usable, and the parameters' texts stay answerable. (Opening the window is
// left out: the framework's editor base class allocates in a noexcept constructor, so a failure
// there ends the process before any catch of ours.)
TEST(HostBoundary, NoEntryPointThrowsWhenAnAllocationFails)
{
    if (corvath::test::builtWithAddressSanitizer)
        GTEST_SKIP() << "an allocation failed on purpose leaves the framework's half-read XML behind, "
                        "which the leak check reports; the release tree runs it";
    TarvikAudioProcessor reference;
    setNonDefaultValues(reference);
    const auto expected = valuesOf(reference);
    juce::MemoryBlock defaultState;
    TarvikAudioProcessor().getStateInformation(defaultState);

    juce::MemoryBlock saved;
    failEachAllocationOf(
        "saving", [&](TarvikAudioProcessor& processor) { processor.getStateInformation(saved); },
        [&](TarvikAudioProcessor&)
        {
            TarvikAudioProcessor reopened;
            reopened.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
            EXPECT_EQ(valuesOf(reopened), expected) << "a state of the current values";
        });

    failEachAllocationOf(
        "restoring",
        [&](TarvikAudioProcessor& processor)
        { processor.setStateInformation(defaultState.getData(), static_cast<int>(defaultState.getSize())); },
        [&](TarvikAudioProcessor& processor)
        {
            juce::MemoryBlock state;
            processor.getStateInformation(state);
            TarvikAudioProcessor reopened;
            reopened.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
            EXPECT_EQ(valuesOf(reopened), valuesOf(processor)) << "the processor still saves what it holds";
        });

    failEachAllocationOf(
        "preparing", [](TarvikAudioProcessor& processor) { processor.prepareToPlay(48000.0, 4096); },
        [](TarvikAudioProcessor&) {});

    failEachAllocationOf(
        "parameter texts",
        [typed = juce::String("42.5 %")](TarvikAudioProcessor& processor)
        {
            // Looked up and typed without allocating: only the conversions' own allocations fail.
            auto* punch = processor.getParameters()[static_cast<int>(corvath::ParameterIndex::punch)];
            punch->getText(0.5f, 16);
            punch->getValueForText(typed);
        },
        [](TarvikAudioProcessor&) {});
}
