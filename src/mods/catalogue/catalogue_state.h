// The GET MODS screen's catalogue: the repositories of [ObrynthModRepositories], the refresh
// that reads their indexes one after the other on fetch threads while the front end runs, the
// failures the screen shows, and the rows it lists. Everything here but the fetch threads' own
// work runs on the main thread, from the screens' steps, so the state needs no lock; a fetch
// thread shares only its FetchResult with it.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ini.h"
#include "mods/catalogue/catalogue_fetch.h"
#include "mods/catalogue/download.h"
#include "mods/catalogue/mods_index.h"

namespace mods {

// What the GET MODS screen shows for a failed fetch, index or download.
enum class CatalogueErrorKind : std::uint8_t {
    other = 0,
    name_not_found = 1,
    secure_connection = 2,
    certificates = 3,
    not_found = 4,
    refused = 5,
    too_many_redirects = 6,
    bad_redirect = 7,
    invalid_address = 8,
    this_computer = 9,
    no_answer = 10,
    unexpected_file = 11,
    too_large = 12,
    wrong_size = 13,
    newer_format = 14,
    checksum = 15,
    cant_write = 16,
    out_of_memory = 17,
    cant_start = 18,
};
// The kind of an error, by its name (Canceled and every name not listed are `other`).
CatalogueErrorKind catalogueErrorKind(Error error);

// The repository that failed last, for the screen.
struct CatalogueFailure {
    std::string repository;
    CatalogueErrorKind kind = CatalogueErrorKind::other;
};

// A row of the GET MODS list: a category's header or one entry.
struct CatalogueRow {
    enum Kind : std::uint8_t { category = 0, entry = 1 };
    std::uint8_t kind = category;
    std::uint8_t index = 0;  // a category's number, or an index into the current catalogue
};

// The screen's scrolled list of rows.
struct MenuList {
    std::uint32_t next_repeat = 0;  // front-end clock, hundredths of a second
    std::uint8_t first_visible = 0;
    std::uint8_t row_count = 0;
    std::uint8_t visible_rows = 0;
};

inline constexpr std::size_t listed_entries = 127;  // the screens look at no more
inline constexpr std::size_t catalogue_rows = 255;
inline constexpr std::uint8_t catalogue_visible_rows = 9;

// The GET MODS screen's state for the whole run.
struct CatalogueState {
    CatalogueFetch fetch;            // the index of the repository being read
    std::uint64_t repository_index = 0;
    bool refreshing = false;
    std::optional<Catalogue> pending;  // being built by the running refresh
    std::optional<Catalogue> current;  // what the screens show; none until a refresh ends
    std::optional<CatalogueFailure> last_failure;
    std::array<std::string, catalogue_rows> categories;
    std::bitset<256> collapsed_categories;
    DownloadSlot download;
    CatalogueFetch thumbnail_fetch;
    MenuList list;
    std::optional<std::uint8_t> selected_entry;
    std::array<CatalogueRow, catalogue_rows> rows{};
    std::uint8_t row_count = 0;
    std::uint8_t category_count = 0;
    const FetchServices* services = nullptr;  // the real network when none
};

// What a step of the catalogue reads of the front end's input each frame.
struct CatalogueInput {
    const core::IniFile& settings;
    std::uint32_t clock = 0;  // front-end clock, hundredths of a second
};

inline constexpr std::string_view repositories_section = "ObrynthModRepositories";
inline constexpr std::string_view default_repository_name = "obrynth-mods";
// The default repository's index, on the project's web host (a build-time setting).
std::string_view defaultRepositoryLink();

// Whether the settings text has a line naming [ObrynthModRepositories] (blanks and tabs inside
// the brackets and letter case aside).
bool hasModRepositoriesSection(std::string_view settings);
// Repository `index` as the settings read now: the section's keys with a non-empty value in
// their order, or without the section the default repository alone.
std::optional<Repository> findModRepository(std::string_view settings, std::uint64_t index);

// Starts a refresh when at least one repository exists; the shown catalogue stays until it ends.
void reloadModRepositories(CatalogueState& state, const CatalogueInput& input);
// Starts the fetch of the repository at `repository_index`, passing over those whose fetch can't
// start, or publishes the new catalogue when none is left.
void refreshCatalogue(CatalogueState& state, const CatalogueInput& input);
// The per-frame poll of a refresh: reads a fetched index and moves on to the next repository.
void fetchCatalogues(CatalogueState& state, const CatalogueInput& input);
// Holds `kind` for the repository `name` in place of the failure held before.
void recordCatalogueFailure(CatalogueState& state, std::string_view name, CatalogueErrorKind kind);

// Selects the first of the listed entries whose id is `id` (ASCII case aside), opens its
// category and scrolls its row into view; nothing happens when no listed entry has it.
void selectCatalogueEntry(CatalogueState& state, std::string_view id);
// Whether entry a comes before entry b on the screen: categorised entries first, then by
// category, then by shown name, ASCII letters folded.
bool compareCatalogueEntries(const Catalogue& catalogue, std::uint8_t a, std::uint8_t b);
// The rows and categories of the first 127 entries of `current`, in screen order, folded
// categories without their entry rows.
void buildCatalogueRows(CatalogueState& state);

// Cancels both fetch slots and the download and forgets the catalogues, for the run's end.
void releaseCatalogueState(CatalogueState& state);

}  // namespace mods
