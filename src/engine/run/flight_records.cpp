#include "engine/run/flight_records.h"

#include <algorithm>

namespace engine {

Result<void> makeDrawingWorld(DrawingWorld& drawing, core::Allocator& allocator, std::size_t world_size,
                              std::size_t world_align) {
    const std::size_t align = std::max<std::size_t>(world_align, 16);
    void* block = allocator.allocate(world_size, align);
    if (!block) return Error::OutOfMemory;
    drawing = DrawingWorld{&allocator, block, world_size, align};
    return {};
}

void releaseDrawingWorld(DrawingWorld& drawing) {
    if (drawing.world_block && drawing.allocator)
        drawing.allocator->release(drawing.world_block, drawing.world_size, drawing.world_align);
    drawing = DrawingWorld{};
}

void deinitPauseMenu(PauseMenu& menu) {
    if (!menu.loaded) return;
    for (ScreenSprites& sprites : menu.sprites) releaseScreenSprites(sprites);
    for (std::optional<formats::Font>& font : menu.fonts) {
        if (font) formats::deinitFont(*font);
        font.reset();
    }
    menu.loaded = false;
}

SettingsAccess unbuiltSettingsAccess() {
    constexpr SettingsAccess::Slot unbuilt = [](void*, void*) -> Result<void> { return Error::NotBuiltYet; };
    SettingsAccess access;
    access.sound_options = access.keep_sound_options = unbuilt;
    access.display_options = access.keep_display_options = unbuilt;
    access.graphics_options = access.keep_graphics_options = unbuilt;
    return access;
}

void releaseScreenFonts(ScriptsScreen& screen) {
    for (std::size_t i = screen.fonts.size(); i-- > 0;) {
        if (!screen.fonts[i]) continue;
        formats::deinitFont(*screen.fonts[i]);
        screen.fonts[i].reset();
    }
}

}  // namespace engine
