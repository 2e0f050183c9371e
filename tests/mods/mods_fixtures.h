// Test helpers for the mods: a temporary game folder to lay mods out in, archives built with the
// formats' fixture builder, checksum files, and the log's lines as the terminal would show them.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../formats/fixtures.h"
#include "core/bytes.h"
#include "core/log.h"
#include "mods/mod_sources.h"

namespace modtest {

namespace fs = std::filesystem;
using core::Bytes;
using fixtures::HogMember;

inline Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A fresh folder removed at the end of the test.
struct TempFolder {
    fs::path path;
    TempFolder() {
        char pattern[] = "/tmp/obr-mods-XXXXXX";
        if (::mkdtemp(pattern)) path = pattern;
    }
    ~TempFolder() { fs::remove_all(path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    void write(const std::string& name, const Bytes& b) const {
        fs::create_directories((path / name).parent_path());
        std::ofstream(path / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    void write(const std::string& name, std::string_view text) const { write(name, bytesOf(text)); }
    void folder(const std::string& name) const { fs::create_directories(path / name); }
    void hog(const std::string& name, const std::vector<HogMember>& members) const {
        write(name, fixtures::buildHog(members));
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

inline std::string hex(const mods::Sha256Digest& d) {
    std::string out;
    for (std::uint8_t b : d) out += fmt::format("{:02x}", b);
    return out;
}

// The SHA-256 of a file, in the hexadecimal that sha256sum writes.
inline std::string sha256Of(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    auto digest = mods::hashFile(fd);
    ::close(fd);
    return digest ? hex(*digest) : std::string();
}

// Captures the log's terminal lines ("warning(mods): ...") while it lives.
class LogCapture {
public:
    LogCapture() : file_(std::tmpfile()) { core::setLogTerminal(file_, core::TerminalColours::none); }
    ~LogCapture() {
        core::setLogTerminal(nullptr);
        std::fclose(file_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::fflush(file_);
        std::rewind(file_);
        std::vector<std::string> out;
        std::string line;
        for (int c; (c = std::fgetc(file_)) != EOF;) {
            if (c == '\n') {
                out.push_back(line);
                line.clear();
            } else {
                line += static_cast<char>(c);
            }
        }
        std::fseek(file_, 0, SEEK_END);
        return out;
    }
    bool has(std::string_view line) const {
        for (const std::string& l : lines())
            if (l == line) return true;
        return false;
    }

private:
    std::FILE* file_;
};

}  // namespace modtest
