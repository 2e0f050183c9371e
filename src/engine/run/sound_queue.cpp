#include "engine/run/sound_queue.h"

#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/log.h"

namespace engine {
namespace {

constexpr std::string_view command_names[] = {"effect", "engine", "missile_ended", "effects_ended", "sample",
                                              "ended",  "buffered", "music", "speech", "speech_ended"};
constexpr std::string_view cue_names[] = {"mission_started", "trail_started",   "trail_left",        "planet_made",
                                          "planet_gone",     "nebula_asked",    "backdrop_placed",   "cockpit_emergency"};

// Makes room for one more item: to n + n/2 + extra entries, n being the length needed.
template <typename T>
bool growFor(const QueueAllocator& a, QueueList<T>& list, std::size_t extra) {
    if (list.length < list.capacity) return true;
    const std::size_t needed = list.length + 1;
    const std::size_t capacity = needed + needed / 2 + extra;
    if (list.items != nullptr && a.extend != nullptr &&
        a.extend(a.context, list.items, list.capacity * sizeof(T), capacity * sizeof(T))) {
        list.capacity = capacity;
        return true;
    }
    auto* block = static_cast<T*>(a.allocate(a.context, capacity * sizeof(T)));
    if (block == nullptr) return false;
    for (std::size_t i = 0; i < list.length; ++i) {
        new (&block[i]) T(std::move(list.items[i]));
        list.items[i].~T();
    }
    if (list.items != nullptr) a.free(a.context, list.items, list.capacity * sizeof(T));
    list.items = block;
    list.capacity = capacity;
    return true;
}

template <typename T>
void freeList(const QueueAllocator& a, QueueList<T>& list) {
    for (std::size_t i = 0; i < list.length; ++i) list.items[i].~T();
    if (list.items != nullptr) a.free(a.context, list.items, list.capacity * sizeof(T));
    list = {};
}

}  // namespace

QueueAllocator heapAllocator() {
    QueueAllocator a;
    a.allocate = [](void*, std::size_t bytes) { return std::malloc(bytes); };
    a.extend = [](void*, void*, std::size_t, std::size_t) { return false; };
    a.free = [](void*, void* block, std::size_t) { std::free(block); };
    return a;
}

std::string_view soundCommandKindName(const SoundCommand& command) { return command_names[command.index()]; }
std::string_view drawingCueKindName(const DrawingCue& cue) { return cue_names[cue.index()]; }

std::optional<DataSlice> copyIntoQueue(SoundQueue& queue, const std::uint8_t* bytes, std::size_t size) {
    auto* block = static_cast<std::uint8_t*>(queue.allocator.allocate(queue.allocator.context, size));
    if (block == nullptr && size != 0) return std::nullopt;
    if (size != 0) std::memcpy(block, bytes, size);
    return DataSlice{block, size};
}

void freeSlice(const QueueAllocator& allocator, DataSlice& slice) {
    if (slice.data != nullptr) allocator.free(allocator.context, slice.data, slice.size);
    slice = {};
}

void clearSoundCommands(SoundQueue& queue) {
    for (std::size_t i = 0; i < queue.commands.length; ++i)
        if (auto* speech = std::get_if<SpeechCommand>(&queue.commands.items[i])) freeSlice(queue.allocator, speech->data);
    freeList(queue.allocator, queue.commands);
}

SoundQueue::~SoundQueue() { clearSoundCommands(*this); }

void pushSoundCommand(SoundQueue* queue, const SoundCommand& command) {
    if (queue == nullptr) return;
    if (!growFor(queue->allocator, queue->commands, 1)) {
        core::logMessage(core::LogLevel::warning, "sound",
                         fmt::format("the sound misses a command of the game's ({}): out of memory",
                                     soundCommandKindName(command)));
        // A refused line leaks nothing: its copy belongs to the queue's allocator.
        if (const auto* speech = std::get_if<SpeechCommand>(&command)) {
            DataSlice data = speech->data;
            freeSlice(queue->allocator, data);
        }
        return;
    }
    new (&queue->commands.items[queue->commands.length]) SoundCommand(command);
    ++queue->commands.length;
}

DrawingCueQueue::~DrawingCueQueue() { freeList(allocator, cues); }

void pushDrawingCue(DrawingCueQueue* queue, const DrawingCue& cue) {
    if (queue == nullptr) return;
    if (!growFor(queue->allocator, queue->cues, 2)) {
        core::logMessage(core::LogLevel::warning, "cues",
                         fmt::format("drawing misses a cue of the game's ({}): out of memory", drawingCueKindName(cue)));
        return;
    }
    DrawingCue* slot = new (&queue->cues.items[queue->cues.length]) DrawingCue(cue);
    if (auto* trail = std::get_if<TrailStartedCue>(slot)) trail->trail = queue->next_trail++;
    ++queue->cues.length;
}

}  // namespace engine
