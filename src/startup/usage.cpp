#include "startup/usage.h"

#include <string_view>

#include "startup/options.h"

namespace startup {

namespace {

constexpr std::size_t page_width = 80;
constexpr std::size_t description_column = 28;

// Fills lines of at most page_width columns with the words of `text` (split at single blanks),
// each line starting with `indent` blanks.
void appendWords(std::string& out, std::string_view text, std::size_t indent) {
    std::size_t line = 0;  // columns of words on the current line, without the indent
    bool open = false;
    while (!text.empty()) {
        std::size_t blank = text.find(' ');
        std::string_view word = text.substr(0, blank);
        text = blank == std::string_view::npos ? std::string_view{} : text.substr(blank + 1);
        if (open && indent + line + 1 + word.size() <= page_width) {
            out += ' ';
            out += word;
            line += 1 + word.size();
            continue;
        }
        if (open) out += '\n';
        out.append(indent, ' ');
        out += word;
        line = word.size();
        open = true;
    }
    if (open) out += '\n';
}

// An entry: the head, then its description from column 28, on the head's line when it fits.
void appendEntry(std::string& out, std::string_view head, std::string_view description) {
    std::string line = "  ";
    line += head;
    std::string words;
    appendWords(words, description, description_column);
    if (line.size() <= description_column - 2) {
        line.resize(description_column, ' ');
        out += line;
        out.append(words, description_column, std::string::npos);
    } else {
        out += line;
        out += '\n';
        out += words;
    }
}

void appendOption(std::string& out, CommandLineOption option) {
    const OptionHelp& help = optionHelp(option);
    std::string head;
    if (!help.alias.empty()) {
        head += help.alias;
        head += ", ";
    }
    head += optionName(option);
    if (!help.value_form.empty()) {
        head += ' ';
        head += help.value_form;
    }
    appendEntry(out, head, help.description);
}

constexpr std::string_view section_headings[] = {
    "The original:", "The mission:", "Display:", "Graphics:", "Sound:", "Other:",
};

struct FixedEntry {
    std::string_view head;
    std::string_view description;
};

constexpr FixedEntry key_entries[] = {
    {"F2, F3", "in the sandbox, start it again in the previous or next ship type"},
    {"F4", "in the sandbox, bring in another wing"},
    {"Alt+Enter", "switch between the window and the full screen"},
    {"Escape", "the pause menu, whose LEAVE MISSION quits"},
    {"F11", "in the developer mode, the scripting console, where a mod has scripts, in the menus too"},
    {"0", "save a screenshot, a PNG in the screenshots folder of the game's directory; O does the "
          "same in the briefing"},
};

constexpr FixedEntry command_entries[] = {
    {"install", "install the game's files from the Orvessa discs into a directory"},
    {"joysticks", "list the joysticks and gamepads, and which one the game uses"},
    {"missions", "list the game's missions, its own and those added to its missions folder, and "
                 "check that each loads"},
    {"hooks", "list what mods' scripts can hook, or write the definitions file for Luau's language "
              "server"},
};

std::string layOutUsagePage() {
    std::string out;
    out += "Obrynth 1.0.2 plays Orvessa from an installed copy of the game.\n\n";
    out += "usage: obrynth [<game-directory>] [<option>...]\n"
           "       obrynth install [--from <disc>]... [--force] <directory>\n"
           "       obrynth joysticks [<game-directory>] [--watch]\n"
           "       obrynth missions [<game-directory>] [--no-mods]\n"
           "       obrynth hooks [<hook>] [--definitions]\n"
           "       obrynth debug [--port <port>]\n\n";
    appendEntry(out, "<game-directory>",
                "where Orvessa is installed, with resource.hog and tcachehw.dat; by default the "
                "first that holds the game of the current directory, the directories in it, the "
                "directory obrynth is in and the directories beside it");
    out += '\n';
    appendWords(out,
                "The game keeps its settings in orvessa.ini in its directory, and Obrynth its own "
                "in that file's [Obrynth] section. The options below change them for the run.",
                0);
    out += '\n';
    for (std::size_t section = 0; section < std::size(section_headings); ++section) {
        out += section_headings[section];
        out += '\n';
        if (section == static_cast<std::size_t>(OptionSection::original)) {
            appendWords(out,
                        "Obrynth improves on the original's look and sound. --original turns the "
                        "improvements off, and an option after it turns one back on.",
                        2);
        }
        for (std::size_t id = 0; id < option_count; ++id) {
            auto option = static_cast<CommandLineOption>(id);
            if (static_cast<std::size_t>(optionHelp(option).section) == section) {
                appendOption(out, option);
            }
        }
        out += '\n';
    }
    out += "While playing:\n";
    appendWords(out,
                "The flight keys are the game's own, as orvessa.ini binds them. Obrynth adds:", 2);
    for (const FixedEntry& key : key_entries) appendEntry(out, key.head, key.description);
    out += '\n';
    out += "Commands:\n";
    for (const FixedEntry& command : command_entries) {
        appendEntry(out, command.head, command.description);
    }
    out += "  Each command's --help shows its options.\n";
    return out;
}

}  // namespace

std::string usagePage() {
    static const std::string page = layOutUsagePage();
    return page;
}

}  // namespace startup
