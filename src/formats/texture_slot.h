// A slot for a picture that the drawing side makes on first draw (a glyph, a shape, the loading
// screen's picture). The readers only reserve, hold and release slots; the drawing side's
// texture type derives from SlotTexture and lets its GPU copy go in its destructor.
#pragma once
#include <memory>

namespace formats {

class SlotTexture {
public:
    virtual ~SlotTexture() = default;
};

struct TextureSlot {
    std::unique_ptr<SlotTexture> texture;
    bool loaded() const { return texture != nullptr; }
    void release() { texture.reset(); }
};

}  // namespace formats
