/*
 * Builds the demo's stereo drum loop entirely in code. pattern() lists the hits of four bars,
 * play() turns each hit's bar and step into a start frame, and the matching voice generator adds
 * its samples through StereoMix's panning. One Noise instance is shared by the humanising and by
 * every voice, so the order of the hits fixes every random value and the loop comes out identical
 * each time. A comb-filter room is then added over the whole mix, and the result is scaled to a
 * fixed peak.
 */
#include "demo/DrumLoop.h"

#include <array>
#include <cmath>
#include <vector>

namespace corvath::cli
{
namespace
{
constexpr double tempoBpm = 104.0;
constexpr int numBars = 4;
constexpr int stepsPerBar = 16;
constexpr double tailSeconds = 0.8;
constexpr float targetPeak = 0.3f; // about -10 dBFS: room for the boost the demo shows
constexpr double twoPi = juce::MathConstants<double>::twoPi;

/** A tiny fixed generator: the same noise everywhere, unlike the platform's rand(). */
class Noise
{
public:
    // A xorshift step: three shift-xors scramble the 32-bit state. Dividing by 2^31 and
    // subtracting 1 maps it to roughly -1..1; a state of 2^31 gives 0.
    float next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state) / 2147483648.0f - 1.0f;
    }

private:
    juce::uint32 state = 0x2545f491u;
};

enum class Voice
{
    kick,
    snare,
    closedHat,
    openHat
};

struct Hit
{
    int bar;
    int step;
    Voice voice;
    float velocity;
};

/** Writes a mono voice into the stereo mix at a constant-power pan position (-1..1). */
class StereoMix
{
public:
    explicit StereoMix(juce::AudioBuffer<float>& target) : buffer(target) {}

    // Frames outside the buffer are dropped, so a voice starting near the end is simply cut off.
    // The pan maps to an angle from 0 to pi/2. At -1 the sound is fully left (cos 1, sin 0); at 0
    // both channels get 0.707, so the summed power stays 1.
    void add(int frame, float sample, float pan) noexcept
    {
        if (frame < 0 || frame >= buffer.getNumSamples())
            return;
        const double angle = (static_cast<double>(pan) + 1.0) * juce::MathConstants<double>::pi / 4.0;
        buffer.addSample(0, frame, sample * static_cast<float>(std::cos(angle)));
        buffer.addSample(1, frame, sample * static_cast<float>(std::sin(angle)));
    }

private:
    juce::AudioBuffer<float>& buffer;
};

// The result is truncated toward zero: 0.018 seconds at 44100 Hz gives 793 frames.
int framesFor(double seconds)
{
    return static_cast<int>(seconds * demoSampleRate);
}

// A sine whose pitch falls fast from a knock to a low thump, with a short click on top.
void playKick(StereoMix& mix, int start, float velocity, Noise& noise)
{
    double phase = 0.0;
    for (int i = 0; i < framesFor(0.55); ++i)
    {
        const double t = i / demoSampleRate;
        // The phase is accumulated sample by sample because the frequency changes every sample. It
        // starts at 168 Hz and falls toward 48 Hz with a 35 ms time constant.
        phase += twoPi * (48.0 + 120.0 * std::exp(-t / 0.035)) / demoSampleRate;
        const double body = std::sin(phase) * std::exp(-t / 0.28);
        // The click is noise that decays with a 2 ms time constant, so only the first few
        // milliseconds carry it.
        const double click = noise.next() * std::exp(-t / 0.002) * 0.3;
        mix.add(start + i, velocity * static_cast<float>(body + click), 0.0f);
    }
}

// Two drum-head tones under a burst of brightened noise for the wires.
void playSnare(StereoMix& mix, int start, float velocity, Noise& noise)
{
    float previous = 0.0f;
    for (int i = 0; i < framesFor(0.45); ++i)
    {
        const double t = i / demoSampleRate;
        const double tone =
            (0.5 * std::sin(twoPi * 185.0 * t) + 0.3 * std::sin(twoPi * 330.0 * t)) * std::exp(-t / 0.06);
        const float white = noise.next();
        // Subtracting 0.6 of the previous noise sample acts as a simple high-pass, tilting the
        // wire noise toward the treble.
        const float bright = white - 0.6f * previous;
        previous = white;
        const double wires = bright * std::exp(-t / 0.13) * 0.7;
        mix.add(start + i, velocity * static_cast<float>(tone + wires), -0.1f);
    }
}

// Noise differenced twice leaves the hiss at the top of the spectrum, like cymbal metal.
void playHat(StereoMix& mix, int start, float velocity, Noise& noise, double decaySeconds)
{
    float previous = 0.0f;
    float previousDifference = 0.0f;
    // Each hat lasts five decay constants, by which point exp(-5) has left under 1% of its level.
    // A 0.018 s decay runs about 3969 frames.
    for (int i = 0; i < framesFor(decaySeconds * 5.0); ++i)
    {
        const double t = i / demoSampleRate;
        const float white = noise.next();
        const float difference = white - previous;
        const float bright = difference - previousDifference;
        previous = white;
        previousDifference = difference;
        mix.add(start + i, velocity * 0.22f * bright * static_cast<float>(std::exp(-t / decaySeconds)),
                0.35f);
    }
}

std::vector<Hit> pattern(Noise& noise)
{
    std::vector<Hit> hits;
    // Each velocity is scaled by a factor between 0.84 and 1.0 drawn from the shared noise, so
    // hits differ slightly while the loop stays repeatable.
    const auto humanised = [&](float velocity) { return velocity * (0.92f + 0.08f * noise.next()); };
    for (int bar = 0; bar < numBars; ++bar)
    {
        // Odd bars (1 and 3) are variations. In them the third kick moves from step 7 to step 10,
        // and the ghost snare moves from step 7 to step 15. The step-14 hat is closed instead of
        // open, and soft hats are added on steps 5 and 13.
        const bool variation = bar % 2 == 1;
        for (int step : {0, 8})
            hits.push_back({bar, step, Voice::kick, humanised(step == 0 ? 1.0f : 0.9f)});
        hits.push_back({bar, variation ? 10 : 7, Voice::kick, humanised(0.65f)});
        // Only the last bar gets a fourth kick, on step 14, leading back into the start of the
        // loop.
        if (bar == numBars - 1)
            hits.push_back({bar, 14, Voice::kick, humanised(0.75f)});

        for (int step : {4, 12})
            hits.push_back({bar, step, Voice::snare, humanised(1.0f)});
        hits.push_back({bar, variation ? 15 : 7, Voice::snare, humanised(0.22f)}); // ghost note

        // Hats fall on every even step, eight per bar. Those on steps 0, 4, 8 and 12 are louder
        // (0.75 against 0.5).
        for (int step = 0; step < stepsPerBar; step += 2)
        {
            const bool open = step == 14 && !variation;
            hits.push_back({bar, step, open ? Voice::openHat : Voice::closedHat,
                            humanised(step % 4 == 0 ? 0.75f : 0.5f)});
        }
        if (variation)
            for (int step : {5, 13})
                hits.push_back({bar, step, Voice::closedHat, humanised(0.3f)});
    }
    return hits;
}

void play(const Hit& hit, StereoMix& mix, Noise& noise)
{
    // A step is a sixteenth note: 60/104/4 is about 0.144 s. Step 4 of bar 1 is step 20 overall,
    // about 2.885 s, which is frame 127211.
    const double secondsPerStep = 60.0 / tempoBpm / 4.0;
    const int start = framesFor((hit.bar * stepsPerBar + hit.step) * secondsPerStep);
    switch (hit.voice)
    {
        case Voice::kick:
            playKick(mix, start, hit.velocity, noise);
            break;
        case Voice::snare:
            playSnare(mix, start, hit.velocity, noise);
            break;
        case Voice::closedHat:
            playHat(mix, start, hit.velocity, noise, 0.018);
            break;
        case Voice::openHat:
            playHat(mix, start, hit.velocity, noise, 0.2);
            break;
    }
}

/** A damped comb filter: the building block of the small room around the kit. */
class DampedComb
{
public:
    explicit DampedComb(int delayFrames) : line(static_cast<size_t>(delayFrames), 0.0f) {}

    float process(float input) noexcept
    {
        // The output is the sample written delayFrames calls ago. The fed-back part passes a
        // one-pole low-pass that keeps 35% of its old state, so each echo loses treble. The 0.78
        // feedback makes the echo die away rather than build up.
        const float delayed = line[position];
        lowpassed = delayed * (1.0f - damping) + lowpassed * damping;
        line[position] = input + lowpassed * feedback;
        position = (position + 1) % line.size();
        return delayed;
    }

private:
    static constexpr float feedback = 0.78f;
    static constexpr float damping = 0.35f;
    std::vector<float> line;
    size_t position = 0;
    float lowpassed = 0.0f;
};

// The room gives every hit a tail: the sustain that a transient designer leaves alone
// while it lifts the attacks, which is what the demo's picture shows.
void addRoom(juce::AudioBuffer<float>& buffer)
{
    constexpr float wetLevel = 0.06f;
    // The second channel's combs are each 23 frames longer than the first's, so the two sides of
    // the room differ.
    constexpr std::array<int, 4> delays{1116, 1188, 1277, 1356};
    constexpr int stereoSpread = 23;

    // The combs hear a mono copy taken before any wet signal is added. Because of this, the left
    // channel's room never feeds into what the right channel's combs process.
    std::vector<float> dry(static_cast<size_t>(buffer.getNumSamples()));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        dry[static_cast<size_t>(i)] = 0.5f * (buffer.getSample(0, i) + buffer.getSample(1, i));

    for (int channel = 0; channel < 2; ++channel)
    {
        std::vector<DampedComb> combs;
        for (int delay : delays)
            combs.emplace_back(delay + channel * stereoSpread);

        float* samples = buffer.getWritePointer(channel);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            float wet = 0.0f;
            for (auto& comb : combs)
                wet += comb.process(dry[static_cast<size_t>(i)]);
            samples[i] += wet * wetLevel;
        }
    }
}
} // namespace

juce::AudioBuffer<float> synthesizeDrumLoop()
{
    // Four bars of four beats last 16 × 60/104, about 9.23 s. Adding the 0.8 s tail lets the last
    // hits and the room ring out, giving 442356 frames.
    const double loopSeconds = numBars * 4 * 60.0 / tempoBpm;
    juce::AudioBuffer<float> buffer(2, framesFor(loopSeconds + tailSeconds));
    buffer.clear();

    Noise noise;
    StereoMix mix(buffer);
    for (const auto& hit : pattern(noise))
        play(hit, mix, noise);

    addRoom(buffer);
    // Scaling by the loudest sample across both channels puts the peak at targetPeak, whatever the
    // voices and room summed to.
    buffer.applyGain(targetPeak / buffer.getMagnitude(0, buffer.getNumSamples()));
    return buffer;
}
} // namespace corvath::cli
