// The repositories setting, the screen's rows and the selection: the catalogue's main-thread
// parts that need no fetch.
#include <gtest/gtest.h>

#include "core/error.h"
#include "mods/catalogue/catalogue_state.h"

namespace {

using mods::CatalogueErrorKind;

TEST(CatalogueRepositories, WithoutTheSectionTheDefaultIsTheOnlyOne) {
    const auto first = mods::findModRepository("[Obrynth]\nx=1\n", 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "obrynth-mods");
    EXPECT_TRUE(first->link.starts_with("https://"));
    EXPECT_TRUE(first->link.ends_with("/obrynth-mods/mods.json"));
    EXPECT_FALSE(mods::findModRepository("", 1));
}

TEST(CatalogueRepositories, TheSectionListsKeysWithAValueInTheirOrder) {
    const std::string settings =
        "[Other]\na=https://no\n[ ObrynthMODRepositories\t]\r\n"
        "alpha = https://a/mods.json\r\n"
        "no equals sign\n"
        "empty =\n"
        "alpha=https://again\n"
        "beta=\"http://127.0.0.1:8000/mods.json\"\n"
        "[Next]\ngamma=https://g\n";
    std::vector<std::pair<std::string, std::string>> found;
    for (std::uint64_t i = 0; auto repository = mods::findModRepository(settings, i); ++i)
        found.emplace_back(repository->name, repository->link);
    // A repeated key is two repositories, both with the link the first line gives.
    EXPECT_EQ(found, (std::vector<std::pair<std::string, std::string>>{{"alpha", "https://a/mods.json"},
                                                                        {"alpha", "https://a/mods.json"},
                                                                        {"beta", "http://127.0.0.1:8000/mods.json"}}));
}

TEST(CatalogueRepositories, ASectionWithoutUsableLinesMeansNoRepository) {
    EXPECT_FALSE(mods::findModRepository("[ObrynthModRepositories]\nempty=\nbare\n", 0));
    core::IniFile settings;
    settings.text = "[ObrynthModRepositories]\n";
    mods::CatalogueState state;
    mods::reloadModRepositories(state, {settings, 0});
    EXPECT_FALSE(state.refreshing);
    EXPECT_FALSE(state.pending);
}

TEST(CatalogueErrorKinds, EveryKindHasItsErrors) {
    struct Case {
        Error error;
        CatalogueErrorKind kind;
    };
    const Case cases[] = {
        {Error::NotFound, CatalogueErrorKind::not_found},
        {Error::ServerRefused, CatalogueErrorKind::refused},
        {Error::TooManyRedirects, CatalogueErrorKind::too_many_redirects},
        {Error::RedirectTooLong, CatalogueErrorKind::bad_redirect},
        {Error::UnsupportedUriScheme, CatalogueErrorKind::invalid_address},
        {Error::LoopbackRefused, CatalogueErrorKind::this_computer},
        {Error::Timeout, CatalogueErrorKind::no_answer},
        {Error::Malformed, CatalogueErrorKind::unexpected_file},
        {Error::UnknownFormat, CatalogueErrorKind::unexpected_file},
        {Error::StreamTooLong, CatalogueErrorKind::too_large},
        {Error::WrongSize, CatalogueErrorKind::wrong_size},
        {Error::NewerFormat, CatalogueErrorKind::newer_format},
        {Error::ChecksumMismatch, CatalogueErrorKind::checksum},
        {Error::NameTooLong, CatalogueErrorKind::cant_write},
        {Error::CantWrite, CatalogueErrorKind::cant_write},
        {Error::OutOfMemory, CatalogueErrorKind::out_of_memory},
        {Error::Canceled, CatalogueErrorKind::other},
        {Error::ReadFailed, CatalogueErrorKind::other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(errorName(c.error));
        EXPECT_EQ(mods::catalogueErrorKind(c.error), c.kind);
    }
}

mods::CatalogueEntry entry(std::string id, std::optional<std::string> category, std::optional<std::string> name = {}) {
    mods::CatalogueEntry e;
    e.id = std::move(id);
    e.category = std::move(category);
    e.name = std::move(name);
    return e;
}

TEST(CatalogueRows, CategorisedEntriesFirstFoldedByCategoryThenShownName) {
    mods::CatalogueState state;
    state.current.emplace();
    auto& entries = state.current->entries;
    entries.push_back(entry("loose", std::nullopt));                 // 0
    entries.push_back(entry("z", "ships/fighters", "b-wing"));       // 1
    entries.push_back(entry("Alpha", "Ships"));                      // 2: shown by its id
    entries.push_back(entry("y", "maps"));                           // 3
    entries.push_back(entry("x", "SHIPS", "Zeta"));                  // 4
    entries.push_back(entry("empty", std::string()));                // 5: an empty category is none
    mods::buildCatalogueRows(state);
    std::vector<std::pair<int, int>> rows;
    for (std::uint8_t i = 0; i < state.row_count; ++i) rows.emplace_back(state.rows[i].kind, state.rows[i].index);
    // maps < ships < ships/fighters; "ships" rows share one category header.
    EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{{0, 0}, {1, 3}, {0, 1}, {1, 2}, {1, 4}, {1, 1}, {0, 2}, {1, 5}, {1, 0}}));
    ASSERT_EQ(state.category_count, 3);
    EXPECT_EQ(state.categories[0], "maps");
    EXPECT_EQ(state.categories[2], "");

    state.collapsed_categories.set(1);
    mods::buildCatalogueRows(state);
    rows.clear();
    for (std::uint8_t i = 0; i < state.row_count; ++i) rows.emplace_back(state.rows[i].kind, state.rows[i].index);
    EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{{0, 0}, {1, 3}, {0, 1}, {0, 2}, {1, 5}, {1, 0}}));
}

std::string fmt_id(int i) { return "id" + std::to_string(i); }

TEST(CatalogueRows, SelectingAnEntryOpensItsCategoryAndScrollsToIt) {
    mods::CatalogueState state;
    state.current.emplace();
    for (int i = 0; i < 130; ++i) state.current->entries.push_back(entry(fmt_id(i), "c" + std::to_string(i % 3)));
    mods::buildCatalogueRows(state);
    state.list = {0, 0, state.row_count, 9};
    state.collapsed_categories.set(2);
    mods::buildCatalogueRows(state);

    // Entry 128 is past the 127 the screen lists: nothing changes.
    mods::selectCatalogueEntry(state, "ID128");
    EXPECT_FALSE(state.selected_entry);
    mods::selectCatalogueEntry(state, "ID125");  // category c2, folded
    ASSERT_EQ(state.selected_entry, 125);
    EXPECT_FALSE(state.collapsed_categories.test(2));
    std::uint8_t row = 0;
    while (row < state.row_count && !(state.rows[row].kind == 1 && state.rows[row].index == 125)) ++row;
    ASSERT_LT(row, state.row_count);
    EXPECT_EQ(state.list.row_count, state.row_count);
    EXPECT_LE(state.list.first_visible, row);
    EXPECT_LT(row, state.list.first_visible + state.list.visible_rows);
    EXPECT_EQ(row, state.list.first_visible + state.list.visible_rows - 1);  // scrolled one row at a time

    mods::selectCatalogueEntry(state, "id0");
    EXPECT_EQ(state.selected_entry, 0);
    EXPECT_EQ(state.list.first_visible, 1);
}

}  // namespace
