// Reads any bytes as a sound bank; every sound it lists lies inside the file.
#include <cstddef>
#include <cstdint>

#include "formats/sound_bank.h"
#include "formats/wave.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bank = formats::parseSoundBank(core::ByteSpan(data, size));
    if (!bank) return 0;
    for (std::size_t n = 0; n < bank->entries.size(); ++n) {
        const core::ByteSpan sound = formats::soundBankSound(*bank, n);
        if (sound.size() != bank->entries[n].length) __builtin_trap();
        (void)formats::parseWave(sound);
    }
    return 0;
}
