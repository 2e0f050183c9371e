// Mods' files in one folder source, for the lookups of lines and recordings.
#pragma once
#include <algorithm>
#include <cctype>
#include <string_view>

#include "formats/mod_source.h"
#include "support/temp_folder.h"

namespace sound_test {

// Mods' files in one folder source, found by exact name after A-Z folding.
class FolderMods : public formats::ModFileMap {
public:
    explicit FolderMods(const test_support::TempFolder& folder) {
        source_.folder = folder.path();
    }
    void add(const test_support::TempFolder& folder, std::string_view name, std::string_view text) {
        folder.write(name, text);
        source_.file_names.emplace_back(name);
    }
    void add(const test_support::TempFolder& folder, std::string_view name, core::ByteSpan bytes) {
        folder.write(name, bytes);
        source_.file_names.emplace_back(name);
    }
    // Named in the map without a file behind it, so reading it fails.
    void addMissing(std::string_view name) { source_.file_names.emplace_back(name); }
    std::span<const formats::ModSource> sources() const override { return {&source_, 1}; }
    std::optional<formats::ModFileLocation> findModFile(std::string_view name) const override {
        for (std::size_t i = 0; i < source_.file_names.size(); ++i) {
            const std::string& n = source_.file_names[i];
            if (n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                }))
                return formats::ModFileLocation{0, i};
        }
        return std::nullopt;
    }

private:
    formats::ModSource source_;
};

}  // namespace sound_test
