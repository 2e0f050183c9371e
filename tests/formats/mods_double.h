// A mods' file map over given sources where the last source that holds a base name wins, as the
// mods' overlay does.
#pragma once
#include <string>
#include <vector>

#include "core/bytes.h"
#include "formats/mod_source.h"
#include "formats/names.h"

namespace fixtures {

class FakeModFileMap final : public formats::ModFileMap {
public:
    std::vector<formats::ModSource> list;
    std::span<const formats::ModSource> sources() const override { return list; }
    std::optional<formats::ModFileLocation> findModFile(std::string_view name) const override {
        if (name.size() > 260) return std::nullopt;
        for (std::size_t s = list.size(); s-- > 0;) {
            const auto& src = list[s];
            for (std::size_t f = 0; f < src.fileCount(); ++f) {
                const std::string& file = src.kind == formats::ModSource::Kind::folder ? src.file_names[f] : src.archive.entries[f].name;
                const std::size_t slash = file.find_last_of("/\\");
                const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
                if (formats::equalsIgnoringAsciiCase(base, name)) return formats::ModFileLocation{s, f};
            }
        }
        return std::nullopt;
    }
    // A mod whose files are an archive of the given members.
    void addArchive(const std::string& mod, core::Bytes hog) {
        formats::ModSource src;
        src.name = mod;
        src.kind = formats::ModSource::Kind::archive;
        auto archive = formats::openHogArchive(formats::memoryStorage(std::move(hog)));
        src.archive = std::move(*archive);
        list.push_back(std::move(src));
    }
};

}  // namespace fixtures
