// The music's part of the sound system that the frame, the fades, the volumes and the resumption
// after a pause step: the music player (the music's own area) keeps these fields and starts,
// feeds and stops its pieces behind `MusicSteps`; without a player no piece is ever open.
#pragma once
#include <cstdint>

namespace engine {

struct SoundSystem;

struct MusicState {
    bool has_pending = false;   // a piece waits for the current one to stop
    bool is_decoding = false;   // a mod's compressed recording is being decoded
    bool start_paused = false;  // the decoding piece is paused as soon as it starts
    bool open = false;          // `buffered_sound` is open
    std::uint32_t buffered_sound = 0;
    std::int32_t volume = 0;  // the piece's volume, lowered by a fade; below 0 ends the fade
    std::int32_t fade_step = 0;
    bool fading = false;
    bool paused = false;  // paused by the frame loop (pause menu, window without focus)
};

class MusicSteps {
public:
    virtual ~MusicSteps() = default;
    // Decodes a few seconds more of a mod's recording, and starts it once it is complete.
    virtual void feedModMusic(SoundSystem& sound) = 0;
    // Starts the pending piece now, without a fade, and clears the request.
    virtual void startPendingMusic(SoundSystem& sound) = 0;
    // Stops the music at once and frees what it holds (the stream's `open` cleared).
    virtual void stopMusicStream(SoundSystem& sound) = 0;
};

}  // namespace engine
