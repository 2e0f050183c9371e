// INI texts held whole in memory: orvessa.ini, mods' mod.ini and saved games' .mods companions.
// Reading finds a key's line in a section; editing replaces or adds one line and leaves every
// other byte of the text as it was, so the text can be written back whole. Only ASCII is
// interpreted: sections and keys compare after folding A to Z, blanks are space and tab.
// An edit can never add more than the one key line (and its section's header): keys and values
// that hold a line break or a NUL, and keys or sections that hold "=", "[" or "]", are refused.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace core {

// Where findIniLine found a key and its section: byte offsets into the text. Line ends exclude
// the line's carriage returns and newline.
struct IniLookup {
    std::size_t key_line_start = 0;
    std::size_t key_line_end = 0;
    bool key_found = false;
    std::size_t section_end = 0;  // end of the section's last non-blank line (or its header)
    bool section_found = false;
};

// An INI text held for reading and editing (the settings text of a run).
struct IniFile {
    std::string text;
    bool changed = false;     // set by each edit; cleared once the text is saved
    std::uint64_t edits = 0;  // successful edits so far; a failed save waits for the next one

    // Kept by the settings file's saving (settings.h).
    bool keep_file = false;             // the file exists but couldn't be read: never replace it
    bool keep_file_logged = false;
    std::optional<std::uint64_t> failed_save_at;  // `edits` when the latest save failed
};

// Finds the first line of `key` in the first section named `section`. Never fails.
IniLookup findIniLine(std::string_view text, std::string_view section, std::string_view key);

// The key's value, blanks trimmed and one pair of enclosing quotes (" or ') dropped; a key with
// nothing after its "=" gives an empty value; a missing key or section gives nothing.
std::optional<std::string_view> iniValue(std::string_view text, std::string_view section,
                                         std::string_view key);

// Sets `key` in `section` to `value` (written unchanged), replacing the key's first line, or adding
// it at the end of the section, or adding the section at the end of the text, in the line ending
// the text already uses. Errors: InvalidIniSection, InvalidIniKey, InvalidIniValue for texts that
// could add lines or sections; OutOfMemory. On an error the file is unchanged.
Result<void> setIniValue(IniFile& file, std::string_view section, std::string_view key,
                         std::string_view value);

}  // namespace core
