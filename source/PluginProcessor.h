#pragma once

#include "BusLayout.h"
#include "Parameters.h"
#include "dsp/TransientEngine.h"

#include <JuceHeader.h>

#include <atomic>
#include <vector>

/**
    The transient designer's processor: the host's view of the plug-in. It owns the five
    parameters, their smoothing and the saved state, and hands each block to the engine
    (source/dsp/TransientEngine.h) with the values drawn for it.

    Parameter changes may arrive on any thread. They are only marked here and taken
    over by the audio thread at the start of the next block, so the smoothed values
    are touched by one thread at a time and no lock is needed.
*/
class TarvikAudioProcessor : public juce::AudioProcessor, public juce::AudioProcessorValueTreeState::Listener
{
public:
    TarvikAudioProcessor();
    ~TarvikAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    /** Restores the values from a state blob as setStateInformation does, and says whether it
        did: false, with nothing changed, for a state that cannot be used. For the front ends
        whose hosts are told whether a state loaded. */
    bool applyState(const void* data, size_t sizeInBytes) noexcept;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    void parameterChanged(const juce::String& parameterID, float newValue) override;

    /** Re-targets all five smoothed values to the parameters' current values.
        Only called where no block can run at the same time (preparation). */
    void updateParameters();

    /** Sets a parameter from the audio thread, for a format whose host hands over plain values
        on each block (LV2's control ports): no lock, no allocation and no listener call. The
        value is taken as any host value is (NaN read as 0, then clamped and snapped to the step)
        and ramps in from the next block on, like any other change. Nobody else is told: such a
        host keeps the value itself. Call it only from the thread that runs processBlock, or
        before prepareToPlay, whose values then start without a ramp.

        A host's value reaches the processor by one of two routes, and the window decides which.
        LV2 keeps the window apart from the instance that runs audio (it watches a model of its
        own, fed by the host's port events), so no one listens to this instance and its values come
        in here, without the listeners' lock. The framework's clients and our CLAP front end host
        the window on the very instance that runs audio, so their values go through the
        parameter's setValue and its listeners (parameterChanged above marks the change): the
        window has to hear them. */
    void setParameterFromAudioThread(corvath::ParameterIndex index, float value) noexcept;

    /** Starts every smoothed value at its parameter's current value, as prepareToPlay does, for a
        host that sets its values between preparing and its first block: nothing has been
        processed since, so there is nothing to glide from. No allocation and no lock: call it on
        the thread that runs processBlock, before the first block after prepareToPlay. */
    void startAtCurrentValues() noexcept;

    /** Read-only access to a smoothed value, for diagnostics and tests. */
    const juce::SmoothedValue<float>& getSmoothedValue(corvath::ParameterIndex index) const;
    /** Read-only access to the followers, for diagnostics and tests. */
    const EnvelopeShaper& getFastEnvelope() const noexcept { return engine.fastFollower(); }
    const EnvelopeShaper2& getSlowEnvelope() const noexcept { return engine.slowFollower(); }
    /** The sample rate last given to prepareToPlay, narrowed to single precision. */
    float getHostSampleRate() const noexcept { return hostSampleRate; }

    juce::AudioProcessorValueTreeState parameters;

private:
    // The work behind the host's entry points, which catch whatever it throws.
    void prepare(double sampleRate, int samplesPerBlock);
    void process(juce::AudioBuffer<float>& buffer);
    void writeState(juce::MemoryBlock& destData);
    void writeCurrentValuesOnly(juce::MemoryBlock& destData) noexcept;
    bool restoreState(const void* data, size_t sizeInBytes);

    juce::SmoothedValue<float>& smoothedValue(corvath::ParameterIndex index);
    float currentParameterValue(corvath::ParameterIndex index) const;
    void applyPendingParameterChanges() noexcept;

    float hostSampleRate = 44100.0f;
    juce::SmoothedValue<float> punchSmoothed{0.0f};
    juce::SmoothedValue<float> speedSmoothed{0.0f};
    juce::SmoothedValue<float> releaseSmoothed{5.0f};
    juce::SmoothedValue<float> inputSmoothed{0.0f};
    juce::SmoothedValue<float> outputSmoothed{0.0f};
    // The audio path itself: both envelope followers, the shaping and its working memory.
    corvath::TransientEngine engine;

    // The parameters' atomic raw values, looked up once instead of by string per block.
    std::array<std::atomic<float>*, corvath::numParameters> rawParameterValues{};
    std::array<juce::AudioParameterFloat*, corvath::numParameters> parameterObjects{};
    // One bit per parameter that changed since the audio thread last looked.
    std::atomic<uint32_t> pendingParameterChanges{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TarvikAudioProcessor)
};
