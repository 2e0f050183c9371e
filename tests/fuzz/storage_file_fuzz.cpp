// Mods' storage files: reading refuses damage whole, leaving no section behind, and what a read
// keeps writes back to a file that reads to the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "scripting/storage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    scripting::ScriptStorage storage;
    const auto read = scripting::readStorageFile(storage, core::ByteSpan(data, size), "mod");
    if (!read) {
        if (!storage.sections.empty()) std::abort();
        return 0;
    }
    const auto file = scripting::buildStorageFile(storage, "mod");
    if (!file) return 0;
    scripting::ScriptStorage again;
    if (!scripting::readStorageFile(again, *file, "mod")) std::abort();
    const auto second = scripting::buildStorageFile(again, "mod");
    if (!second || *second != *file) std::abort();
    return 0;
}
