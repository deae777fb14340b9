// A straightforward model of the shaping block, written from the design step by step
// (working copies of the buffers, one operation per pass, the framework's gain rules)
// and sharing no code with the processor. The processor must match it bit for bit.
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace
{
//==============================================================================
struct ModelSmoothedValue
{
    // current is the value last handed out, target is where the ramp ends, and step is the
    // per-call increment. countdown counts the calls left in the ramp, and stepsToTarget is the
    // full ramp length set by reset.
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int countdown = 0, stepsToTarget = 0;

    explicit ModelSmoothedValue(float initial) : current(initial), target(initial) {}

    static bool approximatelyEqual(float a, float b)
    {
        if (std::isinf(a) || std::isinf(b) || std::isnan(a) || std::isnan(b))
            return a == b;
        const float difference = std::fabs(a - b);
        return difference <= 1.17549435e-38f ||
               difference <= 1.1920929e-7f * std::max(std::fabs(a), std::fabs(b));
    }

    // Starts a ramp from wherever current stands, so a ramp restarted midway continues from its
    // present value. With no ramp length, as before reset or at a non-positive rate, the value
    // jumps straight there. Example: current 0, value 1 and 4 steps give step 0.25.
    void startRamp(float value)
    {
        if (stepsToTarget <= 0)
        {
            current = target = value;
            countdown = 0;
            return;
        }
        target = value;
        countdown = stepsToTarget;
        step = (value - current) / static_cast<float>(stepsToTarget);
    }

    void setTargetValue(float value)
    {
        if (!approximatelyEqual(value, target))
            startRamp(value);
    }

    void reset(double sampleRate, double seconds)
    {
        // The step count is the floor of seconds times rate: the widened 0.001f gives 44 steps at
        // 44100 Hz and 96 at 96000 Hz.
        stepsToTarget = static_cast<int>(std::floor(seconds * sampleRate));
        // Settles on the current target, so a later ramp starts from there.
        current = target;
        countdown = 0;
    }

    // Each call moves one step. The last call of a ramp returns target itself instead of current +
    // step, so rounding in the sum never leaves the value off target. With step 0.25 from 0 to 1
    // the calls give 0.25, 0.5, 0.75, then exactly 1.
    float getNextValue()
    {
        if (countdown <= 0)
            return target;
        --countdown;
        if (countdown > 0)
            current += step;
        else
            current = target;
        return current;
    }
};

struct ModelFollower
{
    float envelope = 0.0f, sampleRate = 44100.0f, attackMs = 0.0f, releaseMs = 0.0f;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;

    // One-pole weight 1 - exp(-1 / (time in seconds * rate)); 20 ms at 44100 Hz gives b = 882 and
    // a weight of about 0.00113. A zero time or a non-positive rate gives 1, an envelope that
    // jumps straight to its input. Each intermediate is its own float, so rounding happens step by
    // step, which matters for a bit-for-bit match.
    static float coefficient(float timeMs, float rate)
    {
        if (rate <= 0.0f)
            return 1.0f;
        if (timeMs <= 0.0f)
            return 1.0f;
        const float a = timeMs * 0.001f;
        const float b = a * rate;
        const float c = -1.0f / b;
        const float d = std::exp(c);
        return 1.0f - d;
    }

    void prepare(float rate)
    {
        sampleRate = rate;
        attackCoefficient = coefficient(attackMs, rate);
        releaseCoefficient = coefficient(releaseMs, rate);
    }

    // Replaces x with the new envelope. A non-finite input leaves the envelope as it was and
    // outputs it. Rising input uses the attack weight and falling or equal input the release
    // weight; the last branch is reached only when the envelope itself is NaN, where both
    // comparisons are false.
    void process(float& x)
    {
        const float s = envelope;
        if (!std::isfinite(x))
        {
            x = s;
            return;
        }
        float weight;
        if (x > s)
            weight = attackCoefficient;
        else if (x <= s)
            weight = releaseCoefficient;
        else
        {
            x = s;
            return;
        }
        const float difference = x - s;
        const float product = difference * weight;
        envelope = s + product;
        x = envelope;
    }
};

// The framework's AudioBuffer::applyGain: no change at unity, a clear at zero.
void applyGain(std::vector<std::vector<float>>& channels, float gain)
{
    // Multiplying by exactly 0 would keep NaN and infinities and turn negatives into -0, so a zero
    // gain writes 0 instead.
    if (gain == 1.0f)
        return;
    for (auto& channel : channels)
        for (auto& sample : channel)
            sample = gain == 0.0f ? 0.0f : sample * gain;
}

float decibelsToGain(float decibels)
{
    // -100 dB and below count as silence; -2 dB gives 10^-0.1, about 0.794.
    return decibels > -100.0f ? std::pow(10.0f, decibels * 0.05f) : 0.0f;
}

struct ModelShaper
{
    // Initial values are the parameter defaults, with release at its lower end of 5.
    ModelSmoothedValue punch{0.0f}, speed{0.0f}, release{5.0f}, input{0.0f}, output{0.0f};
    ModelFollower fast, slow;
    float hostRate = 44100.0f;
    int numInputs = 2;

    ModelSmoothedValue* byIndex(int index)
    {
        // The index order follows the parameter table: punch, speed, release, input, output.
        ModelSmoothedValue* values[] = {&punch, &speed, &release, &input, &output};
        return values[index];
    }

    void prepare(double rate, const float (&settings)[5])
    {
        hostRate = static_cast<float>(rate);
        for (int i = 0; i < 5; ++i)
        {
            // The ramp time is the float 0.001 widened to double, so the step count follows from
            // that value rather than an exact millisecond.
            byIndex(i)->reset(static_cast<double>(hostRate), static_cast<double>(0.001f));
            // Set after reset, so every value starts settled on its setting with no ramp.
            byIndex(i)->current = byIndex(i)->target = settings[i];
        }
    }

    // A parameter that changed since the last block: a new full-length ramp towards its value.
    void parameterChanged(int index, float value) { byIndex(index)->startRamp(value); }

    void process(std::vector<std::vector<float>>& buffer)
    {
        const size_t n = buffer.empty() ? 0 : buffer[0].size();
        const size_t ins = static_cast<size_t>(numInputs);

        applyGain(buffer, decibelsToGain(input.getNextValue())); // 1. under the host's mode
        const juce::ScopedNoDenormals noDenormals;               // 2.

        std::vector<std::vector<float>> dry(ins, std::vector<float>(n)), wet(ins, std::vector<float>(n));
        auto detector = buffer; // 5.

        // Non-positive or non-finite host rates fall back to 44100 Hz for the followers.
        const float rate = hostRate > 0.0f && std::isfinite(hostRate) ? hostRate : 44100.0f;
        slow.attackMs = 20.0f; // 6.
        // release is read twice per block, so during a ramp the slow follower gets one step and
        // the fast follower the next.
        slow.releaseMs = release.getNextValue();
        // Coefficients are recomputed every block from the current release, so no cached weight
        // outlives a change.
        slow.prepare(rate);
        fast.attackMs = 0.0f; // 7.
        fast.releaseMs = release.getNextValue();
        fast.prepare(rate);

        auto& d = detector[0];
        // Stereo detects on the mid signal, (right + left) * 0.5; mono uses channel 0 as it is.
        if (ins >= 2) // 8.
            for (size_t i = 0; i < n; ++i)
                d[i] = (buffer[1][i] + d[i]) * 0.5f;
        for (auto& value : d) // 9.
            value = std::fabs(value);
        detector.resize(1); // 10.
        // The slow path starts from the same rectified detector, then the two copies are followed
        // independently.
        auto s = d;         // 11.

        for (size_t i = 0; i < n; ++i) // 12.
        {
            fast.process(d[i]);
            slow.process(s[i]);
        }

        // Speed 0..100 maps to 0..6 dB on the slow envelope: 30 gives 1.8 dB, about 1.230.
        const float g = decibelsToGain(speed.getNextValue() / 100.0f * 6.0f); // 13.
        for (auto& value : s)
            value *= g;
        // What the fast envelope rises above the scaled slow one is the transient amount; anything
        // below counts as none.
        for (size_t i = 0; i < n; ++i) // 14.
        {
            d[i] = d[i] - s[i];
            if (d[i] < 0.0f)
                d[i] = 0.0f;
        }
        // Punch 0..100 maps to 0..16 dB: 50 gives 8 dB, about 2.512 times the transient amount.
        const float p = decibelsToGain(punch.getNextValue() / 100.0f * 16.0f); // 15.
        for (auto& value : d)
            value *= p;

        // Each sample becomes x + 2 * (2^d - 1) * x, so d = 0 leaves it unchanged and d = 1 gives
        // 3x. An overflowing 2^d is replaced by the largest finite float.
        for (size_t c = 0; c < ins; ++c) // 16.
            for (size_t i = 0; i < n; ++i)
            {
                const float x = buffer[c][i];
                float e = std::exp2(d[i]);
                if (std::isinf(e))
                    e = std::numeric_limits<float>::max();
                const float q = e * x - x;
                wet[c][i] = q + q;
                dry[c][i] = x;
            }
        // Wet and dry are summed in a second pass, after every channel's wet part is done.
        for (size_t c = 0; c < ins; ++c)
            for (size_t i = 0; i < n; ++i)
                buffer[c][i] = wet[c][i] + dry[c][i];

        applyGain(buffer, decibelsToGain(output.getNextValue())); // 17.
    }
};

//==============================================================================
// Test material: noise bursts, a drum-like hit train, digital silence and denormals.
std::vector<float> makeMaterial(int numSamples, double sampleRate, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> signal(static_cast<size_t>(numSamples));
    // Four equal quarters: noise bursts, kick-like hits, silence, then tiny values with a spike
    // every 997 samples. Samples left over by the division fall into the last quarter.
    const int section = numSamples / 4;

    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sampleRate;
        float value = 0.0f;
        if (i < section) // noise bursts of 30 ms every 250 ms
            value = std::fmod(t, 0.25) < 0.03 ? 0.7f * noise(random) : 0.02f * noise(random);
        else if (i < 2 * section) // a kick-like decaying sine with a click, every 0.3 s
        {
            const double local = std::fmod(t, 0.3);
            value =
                static_cast<float>(0.9 * std::exp(-local * 18.0) * std::sin(2.0 * 3.14159265 * 60.0 * local) +
                                   (local < 0.001 ? 0.5 : 0.0));
        }
        else if (i < 3 * section)
            value = 0.0f; // digital silence: the envelopes decay towards the denormal range
        else
            value = (i % 3 == 0 ? 1.0e-39f : -3.0e-40f) + (i % 997 == 0 ? 0.6f : 0.0f);
        signal[static_cast<size_t>(i)] = value;
    }
    return signal;
}

struct AutomationEvent
{
    int index;
    float normalised;
};

struct Scenario
{
    int numChannels;
    double sampleRate;
    // A 0 in the list yields an empty block.
    std::vector<int> blockSizes; // cycled
    const char* name;
    float automationChance = 0.3f; // of a block being preceded by parameter moves
};

void PrintTo(const Scenario& scenario, std::ostream* os)
{
    *os << scenario.name;
}

// The parameters the tree told its listeners about. A move that lands on the value the parameter
// already has (its range is quantised) is not passed on, so it starts no new ramp either.
struct ChangeRecorder : juce::AudioProcessorValueTreeState::Listener
{
    // Each ID is recorded at most once per block, so several moves of one parameter start one ramp
    // towards its final value.
    juce::StringArray changedIDs;
    void parameterChanged(const juce::String& parameterID, float) override
    {
        changedIDs.addIfNotAlreadyThere(parameterID);
    }
};

class ReferenceComparison : public ::testing::TestWithParam<Scenario>
{
};

// Compares raw bits, so NaN patterns and the sign of zero must match as well, which == on floats
// would not check.
uint32_t bitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
} // namespace

TEST_P(ReferenceComparison, ProcessBlockMatchesTheModelBitForBit)
{
    const auto& scenario = GetParam();
    // Three seconds of material per channel, with seed 17 for the first channel and 18 for the
    // second.
    const int totalSamples = static_cast<int>(scenario.sampleRate * 3.0);
    std::vector<std::vector<float>> input;
    for (int c = 0; c < scenario.numChannels; ++c)
        input.push_back(makeMaterial(totalSamples, scenario.sampleRate, 17u + static_cast<unsigned>(c)));

    ChangeRecorder recorder; // outlives the processor it listens to
    TarvikAudioProcessor processor;
    corvath::test::setChannels(processor, scenario.numChannels);
    ModelShaper model;
    model.numInputs = scenario.numChannels;

    // Settings before preparation: both start settled there.
    const float initial[] = {50.0f, 30.0f, 100.0f, 3.0f, -2.0f};
    const juce::String ids[] = {punchID, speedID, releaseID, inputID, outputID};
    // Set before the listener is added, so these settings are not recorded as changes.
    for (int i = 0; i < 5; ++i)
        corvath::test::setParameter(processor, ids[i], initial[i]);
    const int largestBlock = *std::max_element(scenario.blockSizes.begin(), scenario.blockSizes.end());
    // The largest block of the cycle is announced as the block size.
    processor.prepareToPlay(scenario.sampleRate, largestBlock);
    model.prepare(scenario.sampleRate, initial);

    for (const auto& id : ids)
        processor.parameters.addParameterListener(id, &recorder);

    std::mt19937 random(1234);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> whichParameter(0, 4);

    int position = 0;
    for (size_t block = 0; position < totalSamples; ++block)
    {
        // Automation of all five parameters: random moves, sometimes several per block,
        // sometimes a change and a change back.
        const int moves =
            unit(random) < scenario.automationChance ? 1 + static_cast<int>(unit(random) * 3.0f) : 0;
        for (int m = 0; m < moves; ++m)
        {
            const int index = whichParameter(random);
            auto* parameter = processor.parameters.getParameter(ids[index]);
            const float before = parameter->getValue();
            // The parameter quantises the new normalised value; one move in five is undone at
            // once.
            parameter->setValueNotifyingHost(unit(random));
            if (unit(random) < 0.2f)
                parameter->setValueNotifyingHost(before);
        }
        // The model ramps towards the processor's quantised value read back in plain units, not
        // towards the normalised draw.
        for (int i = 0; i < 5; ++i)
            if (recorder.changedIDs.contains(ids[i]))
                model.parameterChanged(i, corvath::test::parameterValue(processor, ids[i]));
        recorder.changedIDs.clear();

        // The last block is cut to the samples left.
        const int blockSize =
            std::min(scenario.blockSizes[block % scenario.blockSizes.size()], totalSamples - position);
        std::vector<std::vector<float>> chunk;
        for (const auto& channel : input)
            chunk.emplace_back(channel.begin() + position, channel.begin() + position + blockSize);

        auto expected = chunk;
        model.process(expected);
        // The model runs on its own copy, so both start from the same input chunk.
        const auto actual = corvath::test::processOneBlock(processor, chunk);

        // ASSERT ends the test at the first differing sample.
        for (size_t c = 0; c < chunk.size(); ++c)
            for (size_t i = 0; i < static_cast<size_t>(blockSize); ++i)
                ASSERT_EQ(bitsOf(actual[c][i]), bitsOf(expected[c][i]))
                    << "channel " << c << ", sample " << position + static_cast<int>(i) << ": "
                    << actual[c][i] << " vs " << expected[c][i];
        position += blockSize;
    }
}

// Test names come from each scenario's name, so these names must be unique.
INSTANTIATE_TEST_SUITE_P(
    Material, ReferenceComparison,
    ::testing::Values(Scenario{2, 44100.0, {512}, "stereo_44k_512"},
                      Scenario{1, 44100.0, {64}, "mono_44k_64"},
                      Scenario{2, 96000.0, {1, 7, 441, 4096, 0, 32}, "stereo_96k_varied"},
                      Scenario{1, 96000.0, {1024, 3, 256}, "mono_96k_varied"},
                      Scenario{2, 44100.0, {8192}, "stereo_44k_long_blocks"},
                      // Every block moves parameters: no cached gain or
                      // follower coefficient may outlive its value.
                      Scenario{2, 44100.0, {32, 64, 5}, "stereo_44k_automated", 1.0f},
                      Scenario{1, 48000.0, {17, 32}, "mono_48k_automated", 1.0f},
                      Scenario{2, 44100.0, {65536, 20001}, "stereo_44k_automated_long_blocks", 1.0f}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });
