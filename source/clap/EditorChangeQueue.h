#pragma once

#include <JuceHeader.h>

#include <array>
#include <cstdint>

namespace corvath::clap
{
/** One change made in the plug-in's own window, on its way to the host. */
struct EditorChange
{
    enum class Kind : uint8_t
    {
        gestureBegin,
        value,
        gestureEnd
    };

    Kind kind = Kind::value;
    uint32_t parameter = 0;
    /** In the parameter's own units; unused by the gesture marks. */
    double value = 0.0;
};

/**
    Carries the window's changes from the main thread to whichever thread next talks to the host
    about parameters: the audio thread in process(), or the main thread in flush() when nothing
    is processing. One writer, one reader, no lock and no allocation: the storage is fixed. When
    full, the newest change is dropped, as is one the host's output list refuses: the host still
    reads the parameter's value from the plug-in whenever it asks.
*/
class EditorChangeQueue
{
public:
    /** Main thread. False when the queue is full. */
    bool push(const EditorChange& change) noexcept
    {
        const auto scope = fifo.write(1);
        if (scope.blockSize1 + scope.blockSize2 == 0)
            return false;
        changes[static_cast<size_t>(scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = change;
        return true;
    }

    /** The reading thread: hands each waiting change to send, oldest first, while send accepts. */
    template <typename Send> void drain(Send&& send) noexcept
    {
        while (fifo.getNumReady() > 0)
        {
            const auto scope = fifo.read(1);
            const auto index = scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2;
            if (!send(changes[static_cast<size_t>(index)]))
                return;
        }
    }

private:
    // A knob drag at the editor's frame rate between two audio blocks sends a handful of values;
    // a flush that comes late (hosts poll when idle) may wait for seconds of them.
    static constexpr int capacity = 1024;
    juce::AbstractFifo fifo{capacity};
    std::array<EditorChange, capacity> changes{};
};
} // namespace corvath::clap
