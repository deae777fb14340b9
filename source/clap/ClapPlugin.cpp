/*
 * Adapts the product's audio processor to CLAP's per-instance calls. init() builds the processor,
 * sets its bus layout and finds each table parameter by id; activate() and reset() prepare it, and
 * process() copies input to output and calls processBlock once for every run of frames between
 * parameter events. Changes made in the window come back through the processor's listener calls,
 * wait in a queue and leave in process() or flush(), while HostValueScope marks a thread applying
 * a host value so that echo is not queued. State is the processor's blob, checked by readStateBlob
 * before it is applied.
 */
#include "clap/ClapPlugin.h"

#include "BusLayout.h"

#include "clap/ClapParameters.h"
#include "state/StateBlob.h"

#include <algorithm>
#include <cstring>

namespace corvath::clap
{
namespace
{

// The size test lets applyParameterEvent read the header as a full clap_event_param_value_t
// without running past a shorter event.
bool isParameterValueEvent(const clap_event_header_t& header) noexcept
{
    return header.space_id == CLAP_CORE_EVENT_SPACE_ID && header.type == CLAP_EVENT_PARAM_VALUE &&
           header.size >= sizeof(clap_event_param_value_t);
}
} // namespace

ClapPlugin::ClapPlugin(const clap_host_t& hostToUse, const clap_plugin_descriptor_t& descriptor,
                       const clap_plugin_t& callbacks)
    : host(hostToUse), layout(layoutOf(descriptor)), plugin(callbacks)
{
    // The copied table gets this instance's descriptor and a pointer back to it, which from()
    // follows on each host call.
    plugin.desc = &descriptor;
    plugin.plugin_data = this;
}

ClapPlugin::~ClapPlugin()
{
    // The window goes first, while the processor it shows still exists; then the listener is
    // removed so nothing is queued during teardown, and resources are released only if activate()
    // prepared them.
    window.reset();
    if (audioProcessor != nullptr)
    {
        audioProcessor->removeListener(this);
        if (active)
            audioProcessor->releaseResources();
    }
}

ClapPlugin& ClapPlugin::from(const clap_plugin_t* clapPlugin) noexcept
{
    // Every callback relies on plugin_data having been set in the constructor; it is not checked
    // here.
    return *static_cast<ClapPlugin*>(clapPlugin->plugin_data);
}

bool ClapPlugin::init()
{
    // Extensions are asked for here and not in the constructor, since CLAP allows calls into the
    // host only from init() on.
    host.lookUp();
    audioProcessor.reset(createPluginFilter());
    if (audioProcessor == nullptr)
        return false;

    // A processor that refuses the channel count of this descriptor's layout fails init, and the
    // host gets no instance.
    if (!audioProcessor->setBusesLayout(busesLayoutFor(static_cast<int>(channelCountOf(layout)))))
        return false;

    // Each table row is matched to the processor's parameter with the same ID string; parameters
    // of other kinds, or with IDs not in the table, are left out.
    for (auto* parameter : audioProcessor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            for (size_t index = 0; index < parameters.size(); ++index)
                if (parameterDefinitions()[index].id == ranged->getParameterID())
                    parameters[index] = ranged;
    // Later code dereferences parameters[index] without a check, so a row with no matching
    // parameter has to fail init here.
    if (std::find(parameters.begin(), parameters.end(), nullptr) != parameters.end())
        return false;

    // Listening starts only once parameters is complete, since the listener calls index into it.
    audioProcessor->addListener(this);
    window = std::make_unique<ClapEditor>(*audioProcessor, host);
    return true;
}

bool ClapPlugin::activate(double sampleRate, uint32_t maxFrames)
{
    // A second activate without deactivate is refused, as are a zero, negative or NaN rate (the
    // negated comparison catches NaN) and a zero block size.
    if (!host.isMainThread() || active || !(sampleRate > 0.0) || maxFrames == 0)
        return false;
    // Values flushed before this moment are where the ramps start: preparing takes the
    // parameters' current values with no glide, as a host's playback start does.
    const auto blockSize = static_cast<int>(std::min<uint32_t>(maxFrames, 1u << 24));
    audioProcessor->setRateAndBufferSizeDetails(sampleRate, blockSize);
    audioProcessor->prepareToPlay(sampleRate, blockSize);
    active = true;
    return true;
}

void ClapPlugin::deactivate()
{
    if (!host.isMainThread() || !active)
        return;
    // The flag drops before resources are released, so a process() call that starts after this
    // sees the plug-in inactive and returns an error.
    active = false;
    audioProcessor->releaseResources();
}

bool ClapPlugin::startProcessing()
{
    // This flag only decides whether queued window changes wait for the next block or ask the host
    // for a flush; process() does not check it.
    processing = true;
    return true;
}

void ClapPlugin::stopProcessing()
{
    processing = false;
}

void ClapPlugin::reset()
{
    // A host's reset means a new start with the same settings: preparing again clears the
    // followers and sets the ramps to the current values.
    if (active)
        audioProcessor->prepareToPlay(audioProcessor->getSampleRate(), audioProcessor->getBlockSize());
}

bool ClapPlugin::buffersFit(const clap_process_t& process) const noexcept
{
    const auto channels = channelCountOf(layout);
    // Only the first port each way is used, and it needs non-null 32-bit data with at least as
    // many channels as the layout has.
    if (process.audio_inputs_count < 1 || process.audio_outputs_count < 1)
        return false;
    const auto& input = process.audio_inputs[0];
    const auto& output = process.audio_outputs[0];
    return input.data32 != nullptr && output.data32 != nullptr && input.channel_count >= channels &&
           output.channel_count >= channels;
}

clap_process_status ClapPlugin::process(const clap_process_t& process) noexcept
{
    if (!active || !buffersFit(process))
        return CLAP_PROCESS_ERROR;

    const auto channels = channelCountOf(layout);
    const auto frames = process.frames_count;
    // Two slots, one per channel of a mono or stereo layout; an unused slot stays null.
    float* outputs[2] = {};
    for (uint32_t channel = 0; channel < channels; ++channel)
    {
        outputs[channel] = process.audio_outputs[0].data32[channel];
        const float* input = process.audio_inputs[0].data32[channel];
        // In place is declared, so a host may hand the same memory for both.
        if (input != outputs[channel])
            std::memmove(outputs[channel], input, sizeof(float) * frames);
    }
    // Every output channel is written, so none is reported as constant.
    process.audio_outputs[0].constant_mask = 0;

    // The window's changes go out before this block's input events are applied, each stamped at
    // frame 0.
    sendEditorChanges(process.out_events);

    // Each run of frames between two event times is its own block for the processor, so a change
    // takes effect at its own frame; events at the same frame share one split.
    const auto* events = process.in_events;
    // A missing input list is treated as an empty one, so the whole block renders in one call.
    const uint32_t numEvents = events != nullptr ? events->size(events) : 0;
    uint32_t start = 0;
    for (uint32_t index = 0; index < numEvents; ++index)
    {
        const auto* header = events->get(events, index);
        // Other events, such as notes or gestures, are skipped without splitting the block.
        if (header == nullptr || !isParameterValueEvent(*header))
            continue;
        // In a 256-frame block with events at 0, 64 and 64, nothing renders before the first,
        // frames 0 to 64 render before the second, the third applies at once, and 64 to 256 render
        // after the loop; a time past 256 is clamped, so that event applies after every frame has
        // rendered, and a time before start applies at once.
        const auto time = std::min(header->time, frames);
        if (time > start)
        {
            renderFrames(outputs, start, time);
            start = time;
        }
        applyParameterEvent(*header);
    }
    if (start < frames)
        renderFrames(outputs, start, frames);
    return CLAP_PROCESS_CONTINUE;
}

void ClapPlugin::renderFrames(float* const* channels, uint32_t start, uint32_t end) noexcept
{
    // The view points into the host's output channels from start, with no copy, so processBlock
    // works in place on the frames start to end.
    juce::AudioBuffer<float> view(channels, static_cast<int>(channelCountOf(layout)), static_cast<int>(start),
                                  static_cast<int>(end - start));
    audioProcessor->processBlock(view, noMidi);
}

void ClapPlugin::applyParameterEvent(const clap_event_header_t& header) noexcept
{
    // Callers pass only headers that passed isParameterValueEvent, so the event is at least this
    // struct's size.
    const auto& event = reinterpret_cast<const clap_event_param_value_t&>(header);
    const auto index = parameterWithId(event.param_id);
    if (!index.has_value())
        return;
    auto& parameter = *parameters[static_cast<size_t>(*index)];
    // Hosts send values in the parameter's own units; they are clamped to the table's range, then
    // turned into the 0..1 value the framework stores.
    const auto normalised =
        parameter.convertTo0to1(static_cast<float>(valueInRange(definitionOf(*index), event.value)));
    // As the framework's own clients hand a host's value over: set, then tell the listeners (the
    // processor marks the change for its next block).
    const HostValueScope fromHost(hostValueThreads[audioSlot]);
    parameter.setValue(normalised);
    parameter.sendValueChangedMessageToListeners(normalised);
}

void ClapPlugin::applyParameterEvents(const clap_input_events_t* in, uint32_t firstEvent,
                                      uint32_t endEvent) noexcept
{
    // Null headers and events other than value changes are skipped.
    for (uint32_t index = firstEvent; index < endEvent; ++index)
        if (const auto* header = in->get(in, index); header != nullptr && isParameterValueEvent(*header))
            applyParameterEvent(*header);
}

void ClapPlugin::flush(const clap_input_events_t* in, const clap_output_events_t* out) noexcept
{
    // A flush may come with no input list, in which case only the window's changes go out.
    if (in != nullptr)
        applyParameterEvents(in, 0, in->size(in));
    sendEditorChanges(out);
}

//==============================================================================
bool ClapPlugin::parameterInfo(uint32_t index, clap_param_info_t& info) const
{
    // Hosts ask for info by position; positions and ids coincide, so position 2 describes id 2.
    if (index >= static_cast<uint32_t>(numParameters))
        return false;
    describeParameter(static_cast<ParameterIndex>(index), info);
    return true;
}

bool ClapPlugin::parameterValue(clap_id id, double& value) const
{
    const auto index = parameterWithId(id);
    if (!index.has_value())
        return false;
    const auto& parameter = *parameters[static_cast<size_t>(*index)];
    // The framework stores 0..1; the host is answered in the parameter's own units.
    value = static_cast<double>(parameter.convertFrom0to1(parameter.getValue()));
    return true;
}

bool ClapPlugin::valueToText(clap_id id, double value, char* display, uint32_t size) const
{
    const auto index = parameterWithId(id);
    // A buffer of size 0 cannot hold even the terminator, so it is refused.
    if (!index.has_value() || display == nullptr || size == 0)
        return false;
    // copyToUTF8 cuts the text to fit size bytes, terminator included.
    valueText(*index, value).copyToUTF8(display, size);
    return true;
}

bool ClapPlugin::textToValue(clap_id id, const char* display, double& value) const
{
    const auto index = parameterWithId(id);
    if (!index.has_value())
        return false;
    const auto reading = valueFromText(*index, display);
    if (!reading.has_value())
        return false;
    value = *reading;
    return true;
}

//==============================================================================
void ClapPlugin::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float newValue)
{
    // A value the host itself set comes back through this listener; on a thread marked by
    // HostValueScope it is dropped, so the host does not receive its own value as a new edit.
    if (isApplyingHostValue() || index < 0 || index >= numParameters)
        return;
    const auto& parameter = *parameters[static_cast<size_t>(index)];
    // The queue carries the value in the parameter's own units, the same units the host sends in.
    queueEditorChange({EditorChange::Kind::value, static_cast<uint32_t>(index),
                       static_cast<double>(parameter.convertFrom0to1(newValue))});
}

void ClapPlugin::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index)
{
    if (!isApplyingHostValue() && index >= 0 && index < numParameters)
        queueEditorChange({EditorChange::Kind::gestureBegin, static_cast<uint32_t>(index), 0.0});
}

void ClapPlugin::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index)
{
    if (!isApplyingHostValue() && index >= 0 && index < numParameters)
        queueEditorChange({EditorChange::Kind::gestureEnd, static_cast<uint32_t>(index), 0.0});
}

bool ClapPlugin::isApplyingHostValue() const noexcept
{
    const auto current = juce::Thread::getCurrentThreadId();
    // A match in either slot counts: the audio slot for process() and flush(), the main slot for a
    // state load. The acquire load pairs with the scope's release store.
    return std::any_of(hostValueThreads.begin(), hostValueThreads.end(),
                       [current](const auto& thread)
                       { return thread.load(std::memory_order_acquire) == current; });
}

void ClapPlugin::queueEditorChange(const EditorChange& change)
{
    // A full queue drops the change, since push's result is ignored, but the dirty mark and flush
    // request still go out.
    editorChanges.push(change);
    if (change.kind == EditorChange::Kind::value)
        host.markDirty();
    // While processing, the next block carries the change; otherwise the host is asked for a
    // flush, in which it goes out.
    if (!processing)
        host.requestFlush();
}

void ClapPlugin::sendEditorChanges(const clap_output_events_t* out) noexcept
{
    // Without an output list or its try_push, the changes stay queued for a later call.
    if (out == nullptr || out->try_push == nullptr)
        return;
    // Once try_push refuses a change, the rest stay queued for the next process() or flush().
    editorChanges.drain(
        [out](const EditorChange& change)
        {
            if (change.kind == EditorChange::Kind::value)
            {
                clap_event_param_value_t event{};
                // Time 0 puts every change at the block's start.
                event.header = {sizeof(event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
                event.param_id = change.parameter;
                // -1 in these fields applies the change to the whole parameter rather than to one
                // note, port, channel or key.
                event.note_id = -1;
                event.port_index = -1;
                event.channel = -1;
                event.key = -1;
                event.value = change.value;
                return out->try_push(out, &event.header);
            }
            clap_event_param_gesture_t event{};
            const auto type = change.kind == EditorChange::Kind::gestureBegin ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                                              : CLAP_EVENT_PARAM_GESTURE_END;
            event.header = {sizeof(event), 0, CLAP_CORE_EVENT_SPACE_ID, static_cast<uint16_t>(type), 0};
            event.param_id = change.parameter;
            return out->try_push(out, &event.header);
        });
}

//==============================================================================
bool ClapPlugin::saveState(const clap_ostream_t& stream)
{
    // State moves only on the main thread, and only through a stream that has a write entry.
    if (!host.isMainThread() || stream.write == nullptr)
        return false;
    juce::MemoryBlock blob;
    audioProcessor->getStateInformation(blob);
    const auto* bytes = static_cast<const char*>(blob.getData());
    size_t written = 0;
    // A stream may take fewer bytes than offered, so writing loops until the whole blob is in; a
    // zero or negative result fails rather than looping forever.
    while (written < blob.getSize())
    {
        const auto result = stream.write(&stream, bytes + written, blob.getSize() - written);
        if (result <= 0)
            return false;
        written += static_cast<size_t>(result);
    }
    return true;
}

bool ClapPlugin::loadState(const clap_istream_t& stream)
{
    if (!host.isMainThread() || stream.read == nullptr)
        return false;

    // Read to the end, but never more than the gate could accept: a longer stream is refused
    // whole rather than cut to a prefix that might pass.
    juce::MemoryBlock blob;
    // Only a zero result ends the read; a short chunk does not.
    char chunk[4096];
    for (;;)
    {
        const auto result = stream.read(&stream, chunk, sizeof(chunk));
        if (result < 0)
            return false;
        if (result == 0)
            break;
        // The size is checked before appending, so the blob never grows past
        // largestStateBlobBytes, not even by part of a chunk.
        if (blob.getSize() + static_cast<size_t>(result) > largestStateBlobBytes)
            return false;
        blob.append(chunk, static_cast<size_t>(result));
    }

    // The same gate the processor's restore uses, asked first so that a refusal reaches the host.
    const auto verdict = readStateBlob(blob.getData(), blob.getSize(), juce::Identifier(stateTreeType));
    if (!verdict.isRestorable())
        return false;

    {
        // The main slot marks this thread, so the listener calls made while restoring are not
        // queued as window edits.
        const HostValueScope fromHost(hostValueThreads[mainSlot]);
        audioProcessor->setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    }
    // No per-parameter events were sent, so the host is told to read every value again.
    host.rescanValues();
    return true;
}

//==============================================================================
bool ClapPlugin::audioPortInfo(uint32_t index, bool isInput, clap_audio_port_info_t& info) const
{
    // There is one port each way, so only index 0 exists.
    if (index != 0)
        return false;
    info = {};
    info.id = 0;
    juce::String(isInput ? "Input" : "Output").copyToUTF8(info.name, sizeof(info.name));
    info.flags = CLAP_AUDIO_PORT_IS_MAIN;
    info.channel_count = channelCountOf(layout);
    // Port type follows the layout: mono for a mono layout, stereo for any other.
    info.port_type = layout == ChannelLayout::mono ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    // Output 0 may share the memory of input 0: the processor works in place anyway.
    info.in_place_pair = 0;
    return true;
}
} // namespace corvath::clap
