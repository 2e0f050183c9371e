#include "mods/mod_sources.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <vector>

#include <fmt/format.h>

#include "core/file_io.h"
#include "core/log.h"
#include "formats/files.h"
#include "formats/hog_write.h"
#include "formats/names.h"

namespace mods {
namespace {

using core::LogLevel;

constexpr std::uint64_t checksum_file_cap = 64 * 1024 + 1;  // readWholeFile refuses `cap` bytes and more
constexpr std::size_t hash_block = 1024 * 1024;
// A mod's description and the sections it adds fit many times over; a larger mod.ini is refused
// before it is read, so a mod can't make the engine hold or print a text of any size.
constexpr std::uint64_t mod_ini_cap = 1024 * 1024;
// Longer texts from a mod are cut in messages: a file name the mods' file map holds still fits.
constexpr std::size_t printed_name_cap = 260;

void warn(std::string_view text) { core::logMessage(LogLevel::warning, "mods", text); }

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// What follows the last separator, trailing separators dropped.
std::string_view baseNameOf(std::string_view path) {
    while (!path.empty() && isSeparator(path.back())) path.remove_suffix(1);
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A mod's name is kept as a key of orvessa.ini, so it must not be able to add a line or a section.
bool fitsSettingsKey(std::string_view name) {
    return name.find_first_of("\r\n=[]") == std::string_view::npos;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A line of sha256sum's output: 64 hex digits, a blank, a blank or "*", then the file's name.
std::optional<Sha256Digest> checksumLineDigest(std::string_view line) {
    if (line.size() <= 66 || line[64] != ' ' || (line[65] != ' ' && line[65] != '*')) return std::nullopt;
    Sha256Digest digest{};
    for (std::size_t i = 0; i < 32; ++i) {
        const int high = hexDigit(line[2 * i]), low = hexDigit(line[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        digest[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return digest;
}

struct FileCloser {
    int fd;
    ~FileCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// Checks the archive `name` against its checksum file; logs what it finds.
Result<ChecksumCheck> checkArchive(const HoldingFolder& holder, std::string_view name, bool installed) {
    ChecksumCheck check;
    const std::string checksum_name = std::string(name) + ".sha256";
    if (checksum_name.size() > formats::max_real_path) return check;
    auto found = formats::findPathIgnoringCase(holder.folder, checksum_name);
    if (!found) {
        if (found.error() == Error::OutOfMemory) return Error::OutOfMemory;
        if (installed) {
            check.status = CheckStatus::failed;
            check.reason = "GET MODS installed it, but its checksum file is missing";
            warn(fmt::format("skipping the mod {}: {}", printableName(name), check.reason));
        }
        return check;
    }
    auto fail = [&](std::string_view reason) -> Result<ChecksumCheck> {
        check.status = CheckStatus::failed;
        check.reason = std::string(reason);
        warn(fmt::format("skipping the mod {}: checking {} failed: {}", printableName(name), printableName(*found),
                         reason));
        return check;
    };
    // A pipe or a device is no checksum file, whatever its name.
    if (auto kind = entryKindFollowingLinks(holder.folder, *found); kind && *kind == EntryKind::other)
        return fail("it isn't a checksum file");
    auto text = formats::readWholeFile(holder.folder, *found, checksum_file_cap);
    if (!text) {
        if (text.error() == Error::OutOfMemory) return Error::OutOfMemory;
        return fail(errorName(text.error()));
    }
    const std::string_view text_view(reinterpret_cast<const char*>(text->data()), text->size());
    const auto expected = findArchiveDigest(text_view, name);
    if (const auto* reason = std::get_if<std::string_view>(&expected)) return fail(*reason);

    auto opened = core::openRegularFile(holder.folder.handle(), name);
    if (!opened) return fail(errorName(opened.error()));
    const FileCloser archive{*opened};
    auto actual = hashFile(archive.fd);
    if (!actual) {
        if (actual.error() == Error::OutOfMemory) return Error::OutOfMemory;
        return fail(errorName(actual.error()));
    }
    if (*actual != std::get<Sha256Digest>(expected))
        return fail("the archive is damaged, or isn't the one it was made for");
    core::logMessage(LogLevel::info, "mods", fmt::format("{} matches {}", printableName(name), printableName(*found)));
    check.status = CheckStatus::verified;
    return check;
}

// The files directly in the folder mod `name`, in byte order; no mod when it can't be listed.
Result<std::optional<std::vector<std::string>>> listModFolder(const HoldingFolder& holder, std::string_view name) {
    using Names = std::optional<std::vector<std::string>>;
    auto refuse = [&](Error e) -> Result<Names> {
        if (e == Error::OutOfMemory) return e;
        warn(fmt::format("skipping the mod {}: {}", printableName(name), errorName(e)));
        return Names();
    };
    auto folder = holder.folder.openFolder(name);
    if (!folder) return refuse(folder.error());
    auto entries = listFolderKinds(*folder);
    if (!entries) return refuse(entries.error());
    std::vector<std::string> files;
    for (FolderEntryKind& entry : *entries) {
        if (entry.name.starts_with('.')) continue;
        EntryKind kind = entry.kind;
        if (kind == EntryKind::link || kind == EntryKind::unknown) {
            auto target = entryKindFollowingLinks(*folder, entry.name);
            if (!target) {
                warn(fmt::format("skipping {}/{}: {}", printableName(name), printableName(entry.name),
                                 errorName(target.error())));
                continue;
            }
            kind = *target;
        }
        if (kind == EntryKind::folder) {
            warn(fmt::format("skipping {}/{}: a mod's files must be directly in its folder", printableName(name),
                             printableName(entry.name)));
            continue;
        }
        if (kind != EntryKind::file) continue;
        // A folder mod's files are named as archive members are.
        if (!formats::isHogMemberName(entry.name)) {
            warn(fmt::format("skipping {}/{}: file names must be plain names in printable ASCII, like archive member "
                             "names",
                             printableName(name), printableName(entry.name)));
            continue;
        }
        files.push_back(std::move(entry.name));
    }
    std::stable_sort(files.begin(), files.end());
    return Names(std::move(files));
}

// The first file or member named mod.ini (ASCII case aside), read whole; empty when there is none.
Result<std::string> readModIni(const formats::ModSource& source) {
    for (std::size_t i = 0; i < source.fileCount(); ++i) {
        const std::string& file = source.kind == formats::ModSource::Kind::folder ? source.file_names[i]
                                                                                  : source.archive.entries[i].name;
        if (!formats::equalsIgnoringAsciiCase(file, "mod.ini")) continue;
        auto bytes = formats::readSourceEntryUnder(source, i, mod_ini_cap);
        if (!bytes) {
            if (bytes.error() == Error::OutOfMemory) return Error::OutOfMemory;
            warn(fmt::format("{}: can't read mod.ini: {}", printableName(source.name), errorName(bytes.error())));
            return std::string();
        }
        return std::string(bytes->begin(), bytes->end());
    }
    return std::string();
}

}  // namespace

std::string printableName(std::string_view name) {
    bool cut = false;
    if (name.size() > printed_name_cap) {
        // Cut where a character begins, so the text stays valid UTF-8.
        std::size_t end = printed_name_cap;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
        name = name.substr(0, end);
        cut = true;
    }
    std::string out;
    out.reserve(name.size() + 3);
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            out += fmt::format("\\x{:02X}", byte);
        else
            out += c;
    }
    if (cut) out += "...";
    return out;
}

bool isHogFileName(std::string_view path) {
    const std::string_view base = baseNameOf(path);
    return base.size() > 4 && formats::equalsIgnoringAsciiCase(base.substr(base.size() - 4), ".hog");
}

Result<Sha256Digest> hashFile(int fd) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return Error::OutOfMemory;
    std::vector<std::uint8_t> block;
    try {
        block.resize(hash_block);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return core::fileError(errno);
        }
        if (n == 0) break;
        if (EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(n)) != 1) return Error::OutOfMemory;
    }
    Sha256Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size())
        return Error::OutOfMemory;
    return digest;
}

std::variant<Sha256Digest, std::string_view> findArchiveDigest(std::string_view text, std::string_view archive_name) {
    std::size_t lines = 0;
    std::optional<Sha256Digest> only;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        const auto digest = checksumLineDigest(line);
        if (!digest) return std::string_view("it isn't a checksum file");
        if (formats::equalsIgnoringAsciiCase(baseNameOf(line.substr(66)), archive_name)) return *digest;
        if (++lines == 1) only = digest;
    }
    // A file of one line checks the archive whatever name the line gives: it was renamed.
    if (lines == 1) return *only;
    return std::string_view("it has no checksum for the archive");
}

void closeModSource(formats::ModSource& source) { source = formats::ModSource(); }

Result<std::optional<Mod>> scanModSource(const HoldingFolder& holder, std::string_view name, EntryKind kind,
                                         bool enabled, bool installed) {
    try {
        if (!fitsSettingsKey(name)) {
            warn(fmt::format("skipping {}: a mod's name can't hold a line break, \"=\", \"[\" or \"]\"",
                             printableName(name)));
            return std::optional<Mod>();
        }
        Mod mod;
        if (kind == EntryKind::file && enabled && isHogFileName(name)) {
            OBR_TRY(mod.check, checkArchive(holder, name, installed));
        }
        if (kind == EntryKind::file) {
            if (!isHogFileName(name)) {
                warn(fmt::format("skipping {}: a mod must be a .hog archive or a folder", printableName(name)));
                return std::optional<Mod>();
            }
            auto archive = formats::openHogArchive(holder.path, name);
            if (!archive) {
                if (archive.error() == Error::OutOfMemory) return Error::OutOfMemory;
                warn(fmt::format("skipping the mod {}: {}", printableName(name), errorName(archive.error())));
                return std::optional<Mod>();
            }
            mod.source.kind = formats::ModSource::Kind::archive;
            // The archive's reader refuses member names that aren't plain printable ASCII.
            mod.source.archive = std::move(*archive);
        } else if (kind == EntryKind::folder) {
            OBR_TRY(auto files, listModFolder(holder, name));
            if (!files) return std::optional<Mod>();
            mod.source.kind = formats::ModSource::Kind::folder;
            mod.source.folder = holder.path / std::string(name);
            mod.source.file_names = std::move(*files);
        } else {
            warn(fmt::format("skipping {}: a mod must be a .hog archive or a folder", printableName(name)));
            return std::optional<Mod>();
        }
        mod.source.name = std::string(name);
        mod.place = holder.path / std::string(name);
        OBR_TRY(mod.mod_ini, readModIni(mod.source));
        return std::optional<Mod>(std::move(mod));
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

}  // namespace mods
