#pragma once

#include <JuceHeader.h>

#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvath::lv2test
{
/** The five control values in host order: punch, speed, release, input, output. */
using Settings = std::array<float, 5>;

/** The values the TTL gives the ports by default. */
inline constexpr Settings defaultSettings{0.0f, 0.0f, 5.0f, 0.0f, 0.0f};

/** A URID map as hosts keep one: every URI its own number, from 1. */
struct UridMap
{
    std::vector<std::string> uris;
    LV2_URID_Map feature{this, &UridMap::map};

    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<UridMap*>(handle);
        for (size_t index = 0; index < self.uris.size(); ++index)
            if (self.uris[index] == uri)
                return static_cast<LV2_URID>(index + 1);
        self.uris.emplace_back(uri);
        return static_cast<LV2_URID>(self.uris.size());
    }
    LV2_URID operator()(const char* uri) { return map(this, uri); }
    LV2_URID operator()(const juce::String& uri) { return map(this, uri.toRawUTF8()); }
};

/** The built bundle's library, opened as an LV2 host opens it, and its descriptors by URI. */
class Lv2Library
{
public:
    explicit Lv2Library(const juce::File& library);
    ~Lv2Library();

    bool isOpen() const noexcept { return handle != nullptr; }
    const LV2_Descriptor* find(const char* uri) const;
    std::vector<std::string> uris() const;

private:
    void* handle = nullptr;
    const LV2_Descriptor* (*descriptorAt)(uint32_t) = nullptr;
};

/** What a host offers at instantiation: nothing at all, or a URID map with the maximum block size. */
enum class HostFeatures
{
    none,
    maxBlockLength
};

/**
    One running instance, driven the way a simple host drives it: control values on the ports,
    activate, then run() over the audio block by block. Changes in `changes` are written to a
    port just before the given block.
*/
struct PortChange
{
    int block;
    int port;
    float value;
};

/** When the host puts the settings on the control ports: before activate(), or between
    activate() and the first run() (the ports holding the defaults until then, or unconnected). */
enum class PortTiming
{
    beforeActivate,
    setAfterActivate,
    connectedAfterActivate
};

/** How a host lays out its buffers: each output on a buffer of its own (-1) or on the buffer of
    the input with that index, as a host may when the plug-in does not declare lv2:inPlaceBroken. */
struct HostHabits
{
    std::array<int, 2> outputBufferOf{-1, -1};
    PortTiming timing = PortTiming::beforeActivate;
};

std::optional<juce::AudioBuffer<float>>
renderThroughPlugin(const LV2_Descriptor& descriptor, const juce::AudioBuffer<float>& input,
                    const Settings& settings, int blockSize, HostFeatures features, int announcedMaximum,
                    const std::vector<PortChange>& changes = {}, const HostHabits& habits = {});

/** The processor itself, in this process: settings given before preparation, as every host
    format starts it; changes set as host automation just before their block. */
juce::AudioBuffer<float> renderInProcess(const juce::AudioBuffer<float>& input, const Settings& settings,
                                         int blockSize, const std::vector<PortChange>& changes = {});

/** Drum-like hits and noise bursts over silence; the channels differ. */
juce::AudioBuffer<float> makeTestSignal(int numChannels, int numSamples);

/** The first sample whose bits differ, as text, or "none". */
juce::String firstDifference(const juce::AudioBuffer<float>& actual,
                             const juce::AudioBuffer<float>& expected);

constexpr double sampleRate = 44100.0;
} // namespace corvath::lv2test
