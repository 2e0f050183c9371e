#include "engine/sound/positioned_sound.h"

#include <cmath>
#include <limits>
#include <span>

#include "core/xoshiro.h"
#include "engine/game/gameobj/world.h"
#include "engine/sound/backend.h"
#include "engine/sound/bank_sounds.h"
#include "formats/wave.h"

namespace engine {
namespace {

constexpr std::array<std::string_view, sound_table_rows> row_names{
    "GUN01",    "GUN02",    "GUN03",      "GUN04",     "GUN05",       "GUN06",       "GUN07",      "GUN08",
    "GUN09",    "GUN10",    "FLAK01",     "EXPLOSION01", "EXPLOSION02", "SHIELD01",  "ARMOUR01",   "MISSILE01",
    "MISSILE02", "MISSILE03", "MISSILE04", "MISSILE05", "MISSILE06",   "MISSILE07",   "MISSILE08",  "MISSILE09",
    "MISSILE10", "JUMPOUT", "JUMPIN",     "WARPOUT",   "WARPIN",      "JUMPONLINE",  "WARPPROJECT", "PSHIP01",
    "PSHIP02",  "PSHIP03",  "PSHIP04",    "PSHIP05",   "PSHIP06",     "PSHIP07",     "PSHIP08",    "PSHIP09",
    "PSHIP10",  "PSHIP11",  "PSHIP12",    "CLOAK01",   "BURNER01",    "NANNY01",     "NANNY02",    "NANNY03",
    "EJECT01",  "GATEOPEN", "GATECLOS",   "ESCAPE",    "PLATEOFF",    "DOOROPEN",    "DOORCLOS",   "DOCK",
    "UNDOCK",   "SHLDDOWN", "ICHARGE",    "ILASER",    "RIPGRAB",     "TRACTOR",     "SHIPLAND",   "SHIPPASS",
    "BIGON",    "CAPEXP",   "UBEREXP",    "DMSPAWN1",  "DMSPAWN2",    "DMDROP",      "DMPICKUP",   "COLL02",
    "PASS01",   "PASS02",   "PLAYERHIT",  "MISSILESELECT"};

// Rows in runs that share every value but the name and the sound, which count up together.
struct RowRun {
    std::uint8_t first, last;
    std::uint32_t sound, loops, kind;
    float reference, maximum, inner, outer, outer_volume;
};
constexpr RowRun row_runs[] = {
    {0, 8, 67, 1, 0, 10000, 200000, 120, 210, 100},     {9, 9, 0, 1, 0, 5000, 300000, 360, 360, 127},
    {10, 10, 66, 1, 0, 20000, 150000, 360, 360, 127},   {11, 12, 62, 1, 2, 150000, 200000, 360, 360, 127},
    {13, 14, 64, 1, 1, 1000, 14000, 120, 250, 100},     {15, 23, 52, 1, 3, 2000, 60000, 90, 210, 127},
    {24, 24, 61, 1, 4, 80000, 160000, 360, 360, 127},   {25, 26, 47, 1, 4, 45000, 250000, 90, 210, 100},
    {27, 28, 50, 1, 4, 35000, 150000, 90, 210, 100},    {29, 29, 46, 1, 4, 45000, 250000, 360, 360, 100},
    {30, 30, 49, 1, 4, 35000, 100000, 360, 360, 100},   {31, 42, 32, 0, 4, 5000, 25000, 90, 150, 85},
    {43, 43, 44, 1, 4, 1000, 40000, 90, 150, 90},       {44, 44, 45, 0, 4, 5000, 25000, 360, 360, 100},
    {45, 45, 29, 1, 4, 25000, 100000, 90, 210, 100},    {46, 46, 30, 1, 1, 5000, 50000, 90, 210, 100},
    {47, 47, 31, 1, 4, 100000, 100000, 90, 210, 100},   {48, 48, 28, 1, 4, 15000, 300000, 90, 210, 100},
    {49, 50, 12, 1, 4, 200000, 600000, 90, 210, 127},   {51, 51, 14, 1, 4, 15000, 150000, 90, 210, 100},
    {52, 52, 15, 1, 1, 20000, 50000, 360, 360, 127},    {53, 54, 16, 1, 1, 15000, 155000, 360, 360, 127},
    {55, 56, 18, 1, 4, 15000, 150000, 360, 360, 127},   {57, 57, 20, 1, 1, 25000, 150000, 90, 210, 100},
    {58, 59, 21, 1, 4, 800000, 800000, 360, 360, 127},  {60, 61, 23, 1, 4, 4000, 30000, 90, 210, 100},
    {62, 62, 25, 1, 4, 25000, 150000, 90, 210, 100},    {63, 63, 26, 1, 1, 25000, 150000, 90, 210, 100},
    {64, 64, 27, 1, 1, 25000, 300000, 90, 210, 100},    {65, 65, 6, 1, 4, 200000, 700000, 360, 360, 127},
    {66, 66, 7, 1, 4, 100000, 400000, 90, 210, 100},    {67, 67, 8, 1, 4, 4000, 30000, 90, 210, 100},
    {68, 70, 9, 1, 4, 4000, 20000, 90, 210, 100},       {71, 71, 5, 1, 1, 15000, 60000, 360, 360, 127},
    {72, 73, 3, 1, 4, 5000, 30000, 90, 210, 100},       {74, 74, 2, 1, 4, 4000, 14000, 360, 360, 127},
    {75, 75, 1, 1, 4, 200, 4000, 90, 210, 100},
};

std::array<SoundTableRow, sound_table_rows> buildSoundTable() {
    std::array<SoundTableRow, sound_table_rows> table{};
    for (const RowRun& run : row_runs)
        for (std::uint32_t r = run.first; r <= run.last; ++r)
            table[r] = {run.sound + (r - run.first), 1.0f, run.loops, run.kind, run.reference, run.maximum,
                        run.inner, run.outer, run.outer_volume, row_names[r]};
    return table;
}

bool soundOn(const SoundSystem& sound) { return sound.sound_on && sound.backend != nullptr; }

float length(Vec3 v) { return std::sqrt(dot(v, v)); }

Vec3 normalised(Vec3 v) {
    const float n = length(v);
    return n > 0 ? v * (1.0f / n) : Vec3{};
}

template <typename T>
T saturate(double v) {
    if (std::isnan(v)) return 0;
    if (v <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (v >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}

bool isEngineOrBurner(std::int32_t row) { return (row >= 31 && row <= 42) || row == 44; }

bool freeOrStale(const SoundEmitter& e) { return e.source == -1 || e.stale != 0; }

std::optional<std::uint8_t> chooseEmitter(SoundSystem& sound, std::uint8_t emitter_class) {
    if (emitter_class == 6 && sound.afterburner_emitter) return sound.afterburner_emitter;
    if (emitter_class == 5 && sound.engine_emitter) return sound.engine_emitter;
    const auto skipped = [&](std::uint8_t i) { return sound.engine_emitter && *sound.engine_emitter == i; };
    const auto firstOfClass = [&](std::uint8_t c) -> std::optional<std::uint8_t> {
        for (std::uint8_t i = 0; i < sound.emitter_count; ++i) {
            if (skipped(i) || sound.emitter_class[i] != c || !freeOrStale(sound.emitters[i])) continue;
            sound.emitters[i].stale = 0;
            return i;
        }
        return std::nullopt;
    };
    if (emitter_class != 0)
        if (auto e = firstOfClass(emitter_class)) return e;
    if (auto e = firstOfClass(0)) return e;
    for (std::uint8_t i = 0; i < sound.emitter_count; ++i) {
        if (skipped(i) || (sound.afterburner_emitter && *sound.afterburner_emitter == i)) continue;
        if (sound.emitter_class[i] == 4 || sound.emitters[i].source != -1) continue;
        sound.emitters[i].stale = 1;
        return i;
    }
    return std::nullopt;
}

double sampleRateFactor(core::ByteSpan image) {
    const auto wave = formats::parseWave(image);
    return wave && wave->sample_rate != 0 ? wave->sample_rate / 22050.0 : 1.0;
}

std::uint32_t randomBits15(SoundSystem& sound) {
    return static_cast<std::uint32_t>(core::xoshiroNext(sound.random.data()) & 0x7FFF);
}

}  // namespace

const std::array<SoundTableRow, sound_table_rows>& soundTable() {
    static const std::array<SoundTableRow, sound_table_rows> table = buildSoundTable();
    return table;
}

Vec3 toListenerFrame(const Mat3& camera_axes, Vec3 world) {
    const Vec3 v = rotateByColumns(camera_axes, world);
    return vec3(v.x, -v.y, v.z);
}

std::optional<std::uint32_t> soundShipType(const SoundWorldHooks& hooks, std::uint32_t ship_type) {
    if (ship_type < 256) return ship_type;
    if (ship_type - 256 < hooks.mod_ship_bases.size()) return hooks.mod_ship_bases[ship_type - 256];
    return std::nullopt;
}

std::optional<SoundPlacement> resolveSoundSource(const World& world, const SoundWorldHooks& hooks,
                                                 std::uint32_t source_kind, std::optional<Vec3> point,
                                                 std::optional<Vec3> direction, std::optional<std::uint16_t> index) {
    SoundPlacement p;
    const auto put = [](std::array<float, 3>& out, Vec3 v) { out = {v.x, v.y, v.z}; };
    switch (source_kind) {
    case 0: {
        if (!index || *index >= shot_count || hooks.shot == nullptr) return std::nullopt;
        const auto shot = hooks.shot(world, *index);
        if (!shot) return std::nullopt;
        put(p.position, shot->position);
        put(p.direction, normalised(shot->direction));
        p.has_direction = true;
        return p;
    }
    case 1:
        if (!point || !direction) return std::nullopt;
        put(p.position, *point);
        put(p.direction, *direction);
        p.has_direction = true;
        return p;
    case 2:
        if (!point) return std::nullopt;
        put(p.position, *point);
        return p;
    case 3: {
        if (!index || *index >= missile_slot_count) return std::nullopt;
        const MissileSlot& m = world.missiles[*index];
        if ((m.live & 1) == 0) return std::nullopt;
        put(p.position, m.object.current.position);
        put(p.velocity, m.object.velocity);
        put(p.missile_velocity, m.object.velocity);
        put(p.direction, normalised(m.object.velocity));
        p.has_direction = true;
        p.missile_generation = world.missile_generations[*index];
        p.missile_slot = *index;
        p.is_missile = true;
        return p;
    }
    case 4: {
        if (!index || *index >= object_slot_count) return std::nullopt;
        const GameObject& o = world.objects[*index];
        Vec3 position = o.current.position;
        // The player hears its own ship from ahead of the cockpit.
        if (*index == world.player_slot) position = position + rotateByRows(o.current.axes, vec3(0, 0, 200));
        put(p.position, position);
        put(p.velocity, o.velocity);
        put(p.direction, o.current.axes.column(2));
        p.has_direction = true;
        p.radius = o.model != nullptr ? o.radius : 0;
        return p;
    }
    default: return std::nullopt;
    }
}

std::int32_t emitterDistanceVolume(const SoundSystem& sound, std::uint8_t emitter, float maximum, float distance) {
    const float r = sound.emitter_reference[emitter];
    double factor = 1;
    if (distance <= r) factor = 1;
    else if (distance >= maximum) factor = 0;
    else {
        const double t = (distance - r) / static_cast<double>(maximum - r);
        factor = std::min(1.0, (1 - t) * (1 - t) * distance / r);
    }
    return saturate<std::int32_t>(std::round(sound.emitter_volume[emitter] * factor));
}

void stopEmitter(SoundSystem& sound, std::uint8_t emitter) {
    if (!soundOn(sound) || emitter >= sound.emitter_count) return;
    SoundEmitter& e = sound.emitters[emitter];
    if (e.source == -1) return;
    if (e.source_kind == 3 && e.source >= 0 && e.source < static_cast<std::int32_t>(missile_link_count)) {
        MissileSoundLink& link = sound.missile_links[static_cast<std::size_t>(e.source)];
        if (link.active != 0 && link.emitter == emitter) link = MissileSoundLink{};
    }
    e.stale = 0;
    e.source_kind = -1;
    e.source = -1;
    e.priority = 0;
    sound.emitter_gain[emitter] = 0;
    sound.backend->stopVoice3d(e.voice);
}

std::optional<std::uint8_t> playPositionedSound(SoundSystem& sound, const SoundListener& listener,
                                                const SoundTableRow& row, const SoundIdentity& identity,
                                                const SoundPlacement& placement, std::optional<std::uint16_t> owner,
                                                core::ByteSpan sample, float volume_factor, std::uint8_t emitter_class) {
    if (!soundOn(sound) || sound.emitter_count == 0 || sound.bank_3d == nullptr) return std::nullopt;
    const double base = sound.master / 127.0 * sound.effects * row.gain;
    float reference = row.reference;
    Vec3 velocity = vec3(placement.velocity[0], placement.velocity[1], placement.velocity[2]);
    const bool follows_missile = placement.is_missile && !sound.missiles_unfollowed;
    if (follows_missile) {
        velocity = vec3(placement.missile_velocity[0], placement.missile_velocity[1], placement.missile_velocity[2]);
        reference *= 1.5f;
    }
    const Vec3 position = vec3(placement.position[0], placement.position[1], placement.position[2]);
    const Vec3 delta = (position - listener.position) * backend_distance_scale;
    const float maximum = row.maximum * backend_distance_scale;
    if ((identity.script || !isEngineOrBurner(identity.row)) && dot(delta, delta) > maximum * maximum) return std::nullopt;

    const auto chosen = chooseEmitter(sound, emitter_class);
    if (!chosen) return std::nullopt;
    const std::uint8_t n = *chosen;
    SoundEmitter& e = sound.emitters[n];
    if (e.source != -1) stopEmitter(sound, n);
    if (row.source_kind == 1 && placement.has_direction) {
        e.fixed_position = position;
        e.fixed_direction = vec3(placement.direction[0], placement.direction[1], placement.direction[2]);
    }

    const formats::SoundBankDirectory& bank = sound.bank_3d->directory;
    core::ByteSpan image = sample;
    bool own_rate = !sample.empty();
    const std::int32_t priority = row.sound < bank.entries.size() ? bank.entries[row.sound].priority : 0;
    if (image.empty()) {
        if (row.sound >= bank.entries.size()) return std::nullopt;
        image = formats::soundBankSound(bank, row.sound);
        own_rate = row.sound < sound.bank_3d->replaced.size() && sound.bank_3d->replaced[row.sound] != 0;
    }
    double pitch = 1;
    if (identity.script) pitch = identity.pitch * sampleRateFactor(image);
    else if (own_rate) pitch = sampleRateFactor(image);

    e.source_kind = static_cast<std::int32_t>(row.source_kind);
    e.source = owner ? std::int32_t{*owner} : identity.script ? -2 : -1;
    e.priority = identity.script ? 1 : priority;
    sound.emitter_volume[n] = saturate<std::int32_t>(std::trunc(volume_factor * base));
    sound.emitter_reference[n] = reference * backend_distance_scale;
    sound.emitter_pitch[n] = static_cast<float>(pitch);
    e.max_distance = maximum;
    e.row = identity.script ? -1 : identity.row;
    e.start_tick = listener.start_tick;
    sound.emitter_gain[n] = identity.script ? identity.gain : 0;

    SoundBackend& b = *sound.backend;
    if (!b.loadVoice3d(e.voice, image)) return std::nullopt;
    b.setVoice3dLoops(e.voice, row.loops);
    b.setVoice3dVolume(e.voice, identity.script ? emitterDistanceVolume(sound, n, maximum, length(delta))
                                                : sound.emitter_volume[n]);
    const Vec3 heard = toListenerFrame(listener.axes, delta);
    b.setVoice3dPosition(e.voice, heard);
    b.setVoice3dDirection(e.voice, placement.has_direction
                                       ? toListenerFrame(listener.axes, vec3(placement.direction[0], placement.direction[1],
                                                                             placement.direction[2]))
                                       : normalised(heard));
    b.setVoice3dVelocity(e.voice, toListenerFrame(listener.axes, velocity * backend_velocity_scale));
    b.setVoice3dCone(e.voice, row.cone_inner, row.cone_outer, static_cast<std::int32_t>(row.cone_outer_volume));
    b.setVoice3dDistances(e.voice, maximum, sound.emitter_reference[n]);
    b.setVoice3dRadius(e.voice, placement.radius * backend_distance_scale);
    double hz = 22050;
    if (!identity.script && (identity.row == 11 || identity.row == 12))
        hz = 18050 + std::trunc(7000 * (randomBits15(sound) / 32767.0));
    b.setVoice3dFrequency(e.voice, saturate<std::uint32_t>(std::round(hz * pitch)));
    b.playVoice3d(e.voice);

    if (follows_missile && placement.missile_slot < missile_link_count)
        sound.missile_links[placement.missile_slot] = {placement.missile_generation, n, 1};
    return n;
}

std::optional<std::uint8_t> playTableSound(SoundSystem& sound, const SoundListener& listener, const World& world,
                                           std::uint16_t owner, std::uint8_t row, float volume_factor,
                                           std::uint8_t emitter_class) {
    if (row >= sound_table_rows) return std::nullopt;
    const SoundTableRow& r = soundTable()[row];
    const auto placement = resolveSoundSource(world, sound.world_hooks, r.source_kind, std::nullopt, std::nullopt, owner);
    if (!placement) return std::nullopt;
    return playPositionedSound(sound, listener, r, {row}, *placement, owner, {}, volume_factor, emitter_class);
}

void startPlayerEngineSound(SoundSystem& sound, const SoundListener& listener, const World& world) {
    const auto type = soundShipType(sound.world_hooks, world.objects[world.player_slot].ship_type);
    std::uint8_t row = 31;
    if (type && *type == 45) row = 37;
    else if (type && *type <= 12) row = static_cast<std::uint8_t>(31 + *type);
    const std::uint32_t own = world.objects[world.player_slot].ship_type;
    const auto& mod_sounds = sound.world_hooks.mod_engine_sounds;
    const core::ByteSpan sample = own >= 256 && own - 256 < mod_sounds.size() ? mod_sounds[own - 256] : core::ByteSpan{};
    if (sample.empty()) {
        playTableSound(sound, listener, world, world.player_slot, row, 0, 5);
        return;
    }
    const SoundTableRow& r = soundTable()[row];
    const auto placement =
        resolveSoundSource(world, sound.world_hooks, r.source_kind, std::nullopt, std::nullopt, world.player_slot);
    if (placement) playPositionedSound(sound, listener, r, {row}, *placement, world.player_slot, sample, 0, 5);
}

void setUpEmitters(SoundSystem& sound) {
    sound.emitter_count = 0;
    sound.engine_emitter.reset();
    sound.afterburner_emitter.reset();
    if (sound.backend == nullptr) return;
    while (sound.emitter_count < emitter_max) {
        const auto voice = sound.backend->claimVoice3d();
        if (!voice) break;
        SoundEmitter& e = sound.emitters[sound.emitter_count++];
        e = SoundEmitter{};
        e.voice = *voice;
    }
    static constexpr std::uint8_t few[] = {1, 1, 2, 3, 3, 4, 5};
    static constexpr std::uint8_t some[] = {1, 1, 1, 1, 2, 5, 3, 3, 3, 3, 6, 4, 7};
    static constexpr std::uint8_t many[] = {1, 1, 1, 1, 1, 1, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 5, 6, 7};
    const std::span<const std::uint8_t> layout = sound.emitter_count < 15   ? std::span<const std::uint8_t>(few)
                                                 : sound.emitter_count <= 30 ? std::span<const std::uint8_t>(some)
                                                                             : std::span<const std::uint8_t>(many);
    for (std::uint8_t i = 0; i < sound.emitter_count; ++i) {
        sound.emitter_pitch[i] = 1;
        sound.emitter_volume[i] = 0;
        sound.emitter_reference[i] = 0;
        sound.emitter_gain[i] = 0;
        sound.emitter_class[i] = i < layout.size() ? layout[i] : 0;
    }
    for (std::uint8_t i = 0; i < sound.emitter_count; ++i) {
        stopEmitter(sound, i);
        if (sound.emitter_class[i] == 5) sound.engine_emitter = i;
        if (sound.emitter_class[i] == 6) sound.afterburner_emitter = i;
    }
}

}  // namespace engine
