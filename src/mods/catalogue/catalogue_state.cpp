#include "mods/catalogue/catalogue_state.h"

#include <algorithm>
#include <new>
#include <numeric>

#include <fmt/format.h>

#include "core/log.h"
#include "formats/names.h"
#include "mods/catalogue/web_request.h"
#include "mods/mod_ini.h"

#ifndef OBR_WEB_HOST
#define OBR_WEB_HOST "obrynth.org"
#endif

namespace mods {

namespace {

struct KindName {
    std::string_view name;
    CatalogueErrorKind kind;
};
using K = CatalogueErrorKind;
constexpr KindName kind_names[] = {
    {"UnknownHostName", K::name_not_found},
    {"ResolvConfParseFailed", K::name_not_found},
    {"InvalidDnsARecord", K::name_not_found},
    {"InvalidDnsAAAARecord", K::name_not_found},
    {"InvalidDnsCnameRecord", K::name_not_found},
    {"NameServerFailure", K::name_not_found},
    {"NoAddressReturned", K::name_not_found},
    {"DetectingNetworkConfigurationFailed", K::name_not_found},
    {"CertificateBundleLoadFailure", K::certificates},
    {"NotFound", K::not_found},
    {"ServerRefused", K::refused},
    {"TooManyRedirects", K::too_many_redirects},
    {"RedirectWithoutLocation", K::bad_redirect},
    {"RedirectTooLong", K::bad_redirect},
    {"BadRedirect", K::bad_redirect},
    {"InvalidHostName", K::invalid_address},
    {"UnsupportedUriScheme", K::invalid_address},
    {"UnexpectedCharacter", K::invalid_address},
    {"InvalidFormat", K::invalid_address},
    {"InvalidPort", K::invalid_address},
    {"UriMissingHost", K::invalid_address},
    {"LoopbackRefused", K::this_computer},
    {"Timeout", K::no_answer},
    {"HttpChunkInvalid", K::unexpected_file},
    {"HttpChunkTruncated", K::unexpected_file},
    {"HttpHeadersOversize", K::unexpected_file},
    {"HttpHeadersInvalid", K::unexpected_file},
    {"HttpContentEncodingUnsupported", K::unexpected_file},
    {"UnsupportedCompressionMethod", K::unexpected_file},
    {"Malformed", K::unexpected_file},
    {"UnknownFormat", K::unexpected_file},
    {"StreamTooLong", K::too_large},
    {"WrongSize", K::wrong_size},
    {"NewerFormat", K::newer_format},
    {"ChecksumMismatch", K::checksum},
    {"NameTooLong", K::cant_write},
    {"CantWrite", K::cant_write},
    {"OutOfMemory", K::out_of_memory},
};

void warnInterface(std::string_view text) { core::logMessage(core::LogLevel::warning, "interface", text); }

std::string_view trimBlanks(std::string_view text, std::string_view blanks) {
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Byte order with ASCII letters folded; a prefix comes first.
int compareFolded(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(formats::foldAscii(a[i]));
        const auto y = static_cast<unsigned char>(formats::foldAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string_view topCategory(const CatalogueEntry& entry) {
    if (!entry.category) return {};
    const std::string_view category = *entry.category;
    return category.substr(0, category.find('/'));
}

}  // namespace

CatalogueErrorKind catalogueErrorKind(Error error) {
    const std::string_view name = errorName(error);
    if (name.starts_with("Tls")) return K::secure_connection;
    for (const KindName& entry : kind_names) {
        if (entry.name == name) return entry.kind;
    }
    return K::other;
}

std::string_view defaultRepositoryLink() { return "https://" OBR_WEB_HOST "/obrynth-mods/mods.json"; }

bool hasModRepositoriesSection(std::string_view settings) {
    std::size_t start = 0;
    while (start <= settings.size()) {
        std::size_t end = settings.find('\n', start);
        if (end == std::string_view::npos) end = settings.size();
        const std::string_view line = trimBlanks(settings.substr(start, end - start), " \t\r\n");
        start = end + 1;
        if (!line.starts_with('[')) continue;
        const std::size_t close = line.find(']');
        if (close == std::string_view::npos) continue;
        if (formats::equalsIgnoringAsciiCase(trimBlanks(line.substr(1, close - 1), " \t"), repositories_section))
            return true;
    }
    return false;
}

std::optional<Repository> findModRepository(std::string_view settings, std::uint64_t index) {
    if (!hasModRepositoriesSection(settings)) {
        if (index != 0) return std::nullopt;
        return Repository{std::string(default_repository_name), std::string(defaultRepositoryLink())};
    }
    std::uint64_t position = 0;
    for (std::string_view key : iniListKeys(settings, repositories_section)) {
        const auto link = core::iniValue(settings, repositories_section, key);
        if (!link || link->empty()) continue;
        if (position++ == index) return Repository{std::string(key), std::string(*link)};
    }
    return std::nullopt;
}

void recordCatalogueFailure(CatalogueState& state, std::string_view name, CatalogueErrorKind kind) {
    state.last_failure.reset();
    try {
        state.last_failure = CatalogueFailure{std::string(name), static_cast<CatalogueErrorKind>(static_cast<int>(kind) & 31)};
    } catch (const std::bad_alloc&) {
        warnInterface(fmt::format("the failure to read {} can't be kept for the screen: out of memory", name));
    }
}

void reloadModRepositories(CatalogueState& state, const CatalogueInput& input) {
    if (!findModRepository(input.settings.text, 0)) return;
    state.last_failure.reset();
    state.pending.emplace();
    state.repository_index = 0;
    state.refreshing = true;
    refreshCatalogue(state, input);
}

void refreshCatalogue(CatalogueState& state, const CatalogueInput& input) {
    while (state.refreshing) {
        const auto repository = findModRepository(input.settings.text, state.repository_index);
        if (!repository) break;
        FetchRequest request;
        request.overall_timeout = index_overall_timeout;
        request.stall_timeout = index_stall_timeout;
        request.link = repository->link;
        request.size_limit = index_size_limit;
        request.allow_local = isLocalLink(repository->link);
        const auto started = startCatalogueFetch(state.fetch, request, state.services);
        if (started) return;
        warnInterface(fmt::format("{}: the catalogue can't be read: {}", repository->name, errorName(started.error())));
        recordCatalogueFailure(state, repository->name,
                               started.error() == Error::OutOfMemory ? K::out_of_memory : K::cant_start);
        ++state.repository_index;
    }
    state.repository_index = 0;
    state.refreshing = false;
    if (!state.pending) return;
    const std::size_t count = state.pending->entries.size();
    state.current = std::move(state.pending);
    state.pending.reset();
    state.collapsed_categories.reset();
    buildCatalogueRows(state);
    state.list = MenuList{input.clock, 0, state.row_count, catalogue_visible_rows};
    state.selected_entry.reset();
    for (std::uint8_t row = 0; row < state.row_count; ++row) {
        if (state.rows[row].kind == CatalogueRow::entry) {
            state.selected_entry = state.rows[row].index;
            break;
        }
    }
    core::logMessage(core::LogLevel::info, "interface", fmt::format("the catalogue lists {} mods", count));
    if (count > listed_entries) warnInterface("the GET MODS screen lists 127 mods; the rest are left out");
}

void fetchCatalogues(CatalogueState& state, const CatalogueInput& input) {
    if (!state.refreshing) return;
    const FetchStatus status = pollCatalogueFetch(state.fetch);
    if (status == FetchStatus::idle || status == FetchStatus::running) return;
    Repository repository = findModRepository(input.settings.text, state.repository_index).value_or(Repository{});
    if (status == FetchStatus::failed) {
        recordCatalogueFailure(state, repository.name, static_cast<CatalogueErrorKind>(state.fetch.error_kind));
        resetCatalogueFetch(state.fetch);
    } else {
        std::vector<std::uint8_t> bytes = std::move(*state.fetch.data);
        resetCatalogueFetch(state.fetch);
        if (state.pending) {
            const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            const auto read = readModsIndex(*state.pending, repository, text);
            if (!read) {
                warnInterface(fmt::format("{}: the catalogue can't be read: {}", repository.name, errorName(read.error())));
                recordCatalogueFailure(state, repository.name, catalogueErrorKind(read.error()));
            }
        }
    }
    ++state.repository_index;
    state.refreshing = true;
    refreshCatalogue(state, input);
}

bool compareCatalogueEntries(const Catalogue& catalogue, std::uint8_t a, std::uint8_t b) {
    const CatalogueEntry& x = catalogue.entries[a];
    const CatalogueEntry& y = catalogue.entries[b];
    const bool x_categorised = x.category && !x.category->empty();
    const bool y_categorised = y.category && !y.category->empty();
    if (x_categorised != y_categorised) return x_categorised;
    const int categories = compareFolded(x.category.value_or(""), y.category.value_or(""));
    if (categories != 0) return categories < 0;
    const std::string_view x_name = x.name ? std::string_view(*x.name) : std::string_view(x.id);
    const std::string_view y_name = y.name ? std::string_view(*y.name) : std::string_view(y.id);
    return compareFolded(x_name, y_name) < 0;
}

void buildCatalogueRows(CatalogueState& state) {
    for (std::string& category : state.categories) category.clear();
    state.category_count = 0;
    state.row_count = 0;
    if (!state.current) return;
    const Catalogue& catalogue = *state.current;
    std::vector<std::uint8_t> order(std::min(catalogue.entries.size(), listed_entries));
    std::iota(order.begin(), order.end(), std::uint8_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint8_t a, std::uint8_t b) { return compareCatalogueEntries(catalogue, a, b); });
    for (std::uint8_t index : order) {
        const std::string_view name = topCategory(catalogue.entries[index]);
        if (state.category_count == 0 ||
            !formats::equalsIgnoringAsciiCase(state.categories[state.category_count - 1], name)) {
            state.categories[state.category_count] = std::string(name);
            state.rows[state.row_count++] = CatalogueRow{CatalogueRow::category, state.category_count};
            ++state.category_count;
        }
        if (!state.collapsed_categories.test(state.category_count - 1u))
            state.rows[state.row_count++] = CatalogueRow{CatalogueRow::entry, index};
    }
}

void selectCatalogueEntry(CatalogueState& state, std::string_view id) {
    if (!state.current) return;
    const auto& entries = state.current->entries;
    const std::size_t listed = std::min(entries.size(), listed_entries);
    std::size_t chosen = listed;
    for (std::size_t i = 0; i < listed; ++i) {
        if (formats::equalsIgnoringAsciiCase(entries[i].id, id)) {
            chosen = i;
            break;
        }
    }
    if (chosen == listed) return;
    const auto index = static_cast<std::uint8_t>(chosen);
    state.selected_entry = index;
    const std::string_view category = topCategory(entries[chosen]);
    for (std::size_t k = 0; k < state.category_count; ++k) {
        if (formats::equalsIgnoringAsciiCase(state.categories[k], category)) state.collapsed_categories.reset(k);
    }
    buildCatalogueRows(state);
    state.list.row_count = state.row_count;
    for (std::uint8_t row = 0; row < state.row_count; ++row) {
        if (state.rows[row].kind != CatalogueRow::entry || state.rows[row].index != index) continue;
        MenuList& list = state.list;
        while (list.first_visible > row) --list.first_visible;
        while (row >= list.first_visible + list.visible_rows && list.first_visible < row) ++list.first_visible;
        break;
    }
}

void releaseCatalogueState(CatalogueState& state) {
    cancelCatalogueFetch(state.fetch);
    cancelCatalogueFetch(state.thumbnail_fetch);
    releaseDownloadSlot(state.download);
    state.pending.reset();
    state.current.reset();
    state.last_failure.reset();
    state.refreshing = false;
    state.repository_index = 0;
    state.selected_entry.reset();
    state.row_count = 0;
    state.category_count = 0;
}

}  // namespace mods
