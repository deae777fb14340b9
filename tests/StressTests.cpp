#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

// Everything a host may do to the processor at once: an audio thread processing blocks (and
// sending some automation of its own), an automation thread moving all five parameters, and
// the message thread saving and restoring state and opening and closing the editor. Built
// with ThreadSanitizer (scripts/sanitize.sh tsan) the same test proves there is no data race.
namespace
{
using namespace std::chrono_literals;
using corvath::ParameterIndex;

constexpr double sampleRate = 48000.0;
constexpr int announcedBlockSize = 512;
constexpr auto stressDuration = 3s;

juce::RangedAudioParameter& parameterAt(TarvikAudioProcessor& processor, size_t index)
{
    return *processor.parameters.getParameter(corvath::parameterDefinitions()[index].id);
}

float rawValueOf(TarvikAudioProcessor& processor, size_t index)
{
    return processor.parameters.getRawParameterValue(corvath::parameterDefinitions()[index].id)->load();
}

bool allFinite(const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const float* samples = buffer.getReadPointer(channel);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(samples[i]))
                return false;
    }
    return true;
}

void setRandomly(juce::RangedAudioParameter& parameter, std::mt19937& random)
{
    parameter.setValueNotifyingHost(std::uniform_real_distribution<float>(0.0f, 1.0f)(random));
}

/** Runs a callback on its own thread in a loop until told to stop, counting the rounds. */
class LoopingThread
{
public:
    template <typename Round>
    explicit LoopingThread(Round round)
        : thread(
              [this, round]() mutable
              {
                  while (!stopRequested.load())
                  {
                      round();
                      rounds.fetch_add(1);
                  }
              })
    {
    }

    ~LoopingThread() { stop(); }

    void stop()
    {
        stopRequested.store(true);
        if (thread.joinable())
            thread.join();
    }

    int roundsRun() const { return rounds.load(); }

private:
    std::atomic<bool> stopRequested{false};
    std::atomic<int> rounds{0};
    std::thread thread;
};

/** The host's audio callback: random block lengths of noise, under the callback lock. */
class AudioCallback
{
public:
    explicit AudioCallback(TarvikAudioProcessor& processorToUse) : processor(processorToUse) {}

    void processOneBlock()
    {
        const int numSamples = std::uniform_int_distribution<int>(1, announcedBlockSize)(random);
        juce::AudioBuffer<float> block(2, numSamples);
        fillWithNoise(block);

        // Some hosts deliver automation on the audio thread itself.
        if (std::uniform_int_distribution<int>(0, 15)(random) == 0)
            setRandomly(parameterAt(processor, pickParameter()), random);

        const juce::ScopedLock callbackLock(processor.getCallbackLock());
        processor.processBlock(block, midi);
        if (!allFinite(block))
            nonFiniteBlocks.fetch_add(1);
    }

    std::atomic<int> nonFiniteBlocks{0};

private:
    void fillWithNoise(juce::AudioBuffer<float>& block)
    {
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        for (int channel = 0; channel < block.getNumChannels(); ++channel)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample(channel, i, noise(random));
    }

    size_t pickParameter()
    {
        return static_cast<size_t>(std::uniform_int_distribution<int>(0, corvath::numParameters - 1)(random));
    }

    TarvikAudioProcessor& processor;
    juce::MidiBuffer midi;
    std::mt19937 random{1};
};

/** The message thread's part: state round trips and an editor opened and closed. */
class MessageThreadWork
{
public:
    explicit MessageThreadWork(TarvikAudioProcessor& processorToUse) : processor(processorToUse)
    {
        processor.getStateInformation(firstState);
    }

    void runOneRound()
    {
        juce::MemoryBlock current;
        processor.getStateInformation(current);
        const auto& toRestore = (rounds++ % 2 == 0) ? current : firstState;
        processor.setStateInformation(toRestore.getData(), static_cast<int>(toRestore.getSize()));

        openAndCloseEditor();
    }

    int editorsOpened = 0;

private:
    void openAndCloseEditor()
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
        if (editor == nullptr)
            return;
        ++editorsOpened;

        // Not put on the desktop: under Xvfb without a window manager the framework's X11 peer
        // asks for an atom that does not exist, and only a standalone app catches that error.
        // Lets the editor's and the parameter tree's timers run while the window is open.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    }

    TarvikAudioProcessor& processor;
    juce::MemoryBlock firstState;
    int rounds = 0;
};
} // namespace

TEST(ProcessorStress, HostThreadsAtOnceLoseNoParameterUpdate)
{
    ASSERT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());

    TarvikAudioProcessor processor;
    processor.prepareToPlay(sampleRate, announcedBlockSize);

    AudioCallback audio(processor);
    MessageThreadWork messageThread(processor);

    LoopingThread audioThread([&audio] { audio.processOneBlock(); });
    LoopingThread automationThread(
        [&processor, random = std::mt19937{2}]() mutable
        {
            for (size_t index = 0; index < static_cast<size_t>(corvath::numParameters); ++index)
                setRandomly(parameterAt(processor, index), random);
        });

    const auto deadline = std::chrono::steady_clock::now() + stressDuration;
    int messageRounds = 0;
    while (std::chrono::steady_clock::now() < deadline)
    {
        messageThread.runOneRound();
        ++messageRounds;
    }

    automationThread.stop();
    audioThread.stop();

    // Every thread did its share, and the audio never went non-finite on plain noise.
    EXPECT_GT(audioThread.roundsRun(), 0);
    EXPECT_GT(automationThread.roundsRun(), 0);
    EXPECT_GT(messageRounds, 0);
    EXPECT_GT(messageThread.editorsOpened, 0);
    EXPECT_EQ(audio.nonFiniteBlocks.load(), 0);

    // One more block takes over whatever arrived last: each smoothed value must now head
    // for its parameter's final value, whichever thread set it.
    audio.processOneBlock();
    for (size_t index = 0; index < static_cast<size_t>(corvath::numParameters); ++index)
    {
        const auto& smoothed = processor.getSmoothedValue(static_cast<ParameterIndex>(index));
        EXPECT_EQ(smoothed.getTargetValue(), rawValueOf(processor, index))
            << corvath::parameterDefinitions()[index].id;
    }

    std::printf("[          ] %d blocks, %d automation rounds, %d state round trips, %d editors\n",
                audioThread.roundsRun(), automationThread.roundsRun(), messageRounds,
                messageThread.editorsOpened);
}
