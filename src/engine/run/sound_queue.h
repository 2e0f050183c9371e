// The queues through which the game's ticks hand sound and drawing to the main thread: the tick
// thread appends self-contained records, and the main thread drains both once a frame. Both
// sides hold the TickLock, so the lists have no lock of their own. A record that can't be
// appended for want of memory is dropped with one warning; a dropped line of speech frees its
// copy of the data.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "core/bytes.h"

namespace engine {

// Where the queues' memory comes from: the run's allocator. `extend` grows a block in place or
// says it can't; the list then allocates a new block, copies and frees the old one.
struct QueueAllocator {
    void* context = nullptr;
    void* (*allocate)(void* context, std::size_t bytes) = nullptr;
    bool (*extend)(void* context, void* block, std::size_t old_bytes, std::size_t new_bytes) = nullptr;
    void (*free)(void* context, void* block, std::size_t bytes) = nullptr;
};
// malloc and free, never extending in place.
QueueAllocator heapAllocator();

// Bytes owned by a queue's allocator.
struct DataSlice {
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

struct SoundPlacement {
    std::array<float, 3> position{};
    std::array<float, 3> velocity{};
    std::array<float, 3> direction{};
    bool has_direction = false;
    std::array<float, 3> missile_velocity{};
    std::uint32_t missile_generation = 0;
    std::uint16_t missile_slot = 0;
    bool is_missile = false;
    float radius = 0;
};

struct PositionedSoundCommand {
    SoundPlacement placement;
    std::optional<std::array<float, 4>> listener_position;
    std::optional<DataSlice> sample;  // a WAVE image; else the row's sound of the positioned bank
    float volume = 1;
    std::int32_t start_tick = 0;
    std::optional<std::uint16_t> owner;
    std::uint8_t row = 0;
    std::uint8_t emitter_class = 0;
};

struct SampleCommand {
    std::uint32_t volume = 127;
    std::int32_t loops = 1;  // 0 for ever
    std::uint32_t pan = 64;
    std::int32_t pitch = 0;  // 24ths of an octave
    std::uint16_t sound = 0;
    std::uint8_t bank = 0;   // bit 0: 0 stdsmp.fat, 1 betty.fat
    std::uint8_t reverb = 0;
    std::uint8_t loop_slot = 0;
    std::uint8_t remember = 0;
    std::uint8_t hold = 0;
    std::uint8_t keep = 0;
};

struct MissileEndedCommand {
    std::uint32_t generation = 0;
    std::uint16_t slot = 0;
};
struct EffectsEndedCommand {};
struct EndedCommand {
    std::uint8_t loop_slot = 0;  // taken modulo 4
};
struct BufferedCommand {
    std::array<float, 4> position{};
    float level = 0;
    std::uint8_t slot = 0;  // slots above 17 are ignored
};

inline constexpr std::size_t music_name_capacity = 264;
struct MusicCommand {
    std::uint64_t name_length = 0;  // at most 260
    std::array<char, music_name_capacity> name{};
    std::uint32_t loops = 0;
    std::uint32_t volume = 0;
    std::uint32_t fade_tick = 0;
    std::uint8_t fade = 0;
};

struct SpeechCommand {
    DataSlice data;  // owned by the command, allocated with the queue's allocator
    std::array<std::uint8_t, 3> settings{};
};
struct SpeechEndedCommand {};

struct EngineCommand {
    PositionedSoundCommand sound;
};

// In the order of the kinds' values: effect 0 ... speech_ended 9.
using SoundCommand = std::variant<PositionedSoundCommand, EngineCommand, MissileEndedCommand, EffectsEndedCommand,
                                  SampleCommand, EndedCommand, BufferedCommand, MusicCommand, SpeechCommand,
                                  SpeechEndedCommand>;
// "effect", "engine", ... "speech_ended".
std::string_view soundCommandKindName(const SoundCommand& command);

struct LoopSlot {
    std::optional<SampleCommand> kept;
    std::optional<std::uint8_t> voice;
};

// A growable list in the allocator's memory.
template <typename T>
struct QueueList {
    T* items = nullptr;
    std::size_t length = 0;
    std::size_t capacity = 0;
};

// One stream of speech (the radio's, the rooms', the briefing's): the image its voice reads and,
// when no voice takes the line, the clock's count at which it would have ended.
struct SpeechSlot {
    core::Bytes image;
    std::uint32_t end_time = 0;
    bool timed = false;
};

struct SoundQueue {
    QueueAllocator allocator = heapAllocator();
    QueueList<SoundCommand> commands;
    SpeechSlot speech;  // the line of the radio that plays now
    std::array<LoopSlot, 4> loops{};

    SoundQueue() = default;
    explicit SoundQueue(QueueAllocator a) : allocator(a) {}
    ~SoundQueue();
    SoundQueue(const SoundQueue&) = delete;
    SoundQueue& operator=(const SoundQueue&) = delete;
};

// Copies `bytes` into the queue's memory for a speech command; none when there is no room.
std::optional<DataSlice> copyIntoQueue(SoundQueue& queue, const std::uint8_t* bytes, std::size_t size);
void freeSlice(const QueueAllocator& allocator, DataSlice& slice);

// Frees every queued command (with the speech data it owns) and the list itself.
void clearSoundCommands(SoundQueue& queue);

// Appends a copy of the command; nothing when `queue` is null (no sound).
void pushSoundCommand(SoundQueue* queue, const SoundCommand& command);

struct MissionStartedCue {};
struct TrailStartedCue {
    std::optional<std::array<float, 3>> start;
    std::uint32_t trail = 0;  // taken from the queue's next_trail when pushed
    std::uint32_t start_tick = 0;
    std::int16_t trail_kind = 0;
    std::uint16_t slot = 0;
    bool slot_is_object = false;
};
struct TrailLeftCue {
    std::uint32_t trail = 0;
};
struct PlanetMadeCue {
    std::uint32_t generation = 0;
    float parameter = 0;
    std::uint16_t slot = 0;
};
struct PlanetGoneCue {
    std::uint16_t slot = 0;
};
struct NebulaAskedCue {
    std::uint32_t nebula = 0;
};
struct BackdropPlacedCue {
    std::uint64_t ship_record = 0;
};
struct CockpitEmergencyCue {};

using DrawingCue = std::variant<MissionStartedCue, TrailStartedCue, TrailLeftCue, PlanetMadeCue, PlanetGoneCue,
                                NebulaAskedCue, BackdropPlacedCue, CockpitEmergencyCue>;
std::string_view drawingCueKindName(const DrawingCue& cue);

struct DrawingCueQueue {
    QueueAllocator allocator = heapAllocator();
    QueueList<DrawingCue> cues;
    std::uint32_t next_trail = 0;

    DrawingCueQueue() = default;
    explicit DrawingCueQueue(QueueAllocator a) : allocator(a) {}
    ~DrawingCueQueue();
    DrawingCueQueue(const DrawingCueQueue&) = delete;
    DrawingCueQueue& operator=(const DrawingCueQueue&) = delete;
};

// Appends a copy of the cue (a trail_started cue takes its trail id); nothing when `queue` is null.
void pushDrawingCue(DrawingCueQueue* queue, const DrawingCue& cue);

}  // namespace engine
