#include "engine/run/pilot_profile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "core/file_io.h"
#include "core/log.h"
#include "formats/files.h"
#include "formats/game_folder_file.h"

namespace engine {
namespace {

constexpr std::string_view profile_file = "profile.bin";
constexpr std::uint32_t default_call_sign_id = 191;

// Up to `out.size()` bytes of the file; fewer when it is shorter.
Result<std::size_t> readProfileBytes(const formats::Folder& folder, ProfileImage& out) {
    OBR_TRY(const std::string found, formats::findPathIgnoringCase(folder, profile_file));
    OBR_TRY(const int fd, core::openRegularFile(folder.handle(), found));
    std::size_t n = 0;
    Result<std::size_t> result = n;
    while (n < out.size()) {
        const ssize_t got = ::read(fd, out.data() + n, out.size() - n);
        if (got < 0) {
            if (errno == EINTR) continue;
            result = core::fileError(errno);
            break;
        }
        if (got == 0) break;
        n += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (!result) return result;
    return n;
}

void handName(const ProfileImage& image, PilotName& name) {
    const std::string_view call_sign = profileCallSign(image);
    name.length = call_sign.size();
    std::copy(call_sign.begin(), call_sign.end(), name.bytes.begin());
}

}  // namespace

std::string_view defaultCallSign(const formats::LanguageStrings& strings, std::size_t game_strings) {
    if (std::min(game_strings, strings.size()) < default_call_sign_id) return {};
    return formats::languageString(strings, default_call_sign_id);
}

ProfileImage freshProfileImage(std::string_view call_sign) {
    ProfileImage image{};
    call_sign = call_sign.substr(0, call_sign_max);
    std::copy(call_sign.begin(), call_sign.end(), image.begin() + profile_call_sign_offset);
    std::fill_n(image.begin() + profile_ratings_offset, profile_rating_count * 2, std::uint8_t{0xFF});
    return image;
}

std::string_view profileCallSign(const ProfileImage& image) {
    const char* bytes = reinterpret_cast<const char*>(image.data() + profile_call_sign_offset);
    const void* zero = std::memchr(bytes, 0, call_sign_max);
    return {bytes, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes) : call_sign_max};
}

void setProfileCallSign(PilotProfile& profile, std::string_view call_sign) {
    call_sign = call_sign.substr(0, call_sign_max);
    auto field = profile.image.begin() + profile_call_sign_offset;
    std::copy(call_sign.begin(), call_sign.end(), field);
    field[static_cast<std::ptrdiff_t>(call_sign.size())] = 0;
}

void loadProfile(PilotProfile& profile, PilotName& name) {
    ProfileImage read{};
    const Result<std::size_t> got =
        profile.folder ? readProfileBytes(*profile.folder, read) : Result<std::size_t>(Error::FileNotFound);
    if (got) {
        std::copy_n(read.begin(), *got, profile.image.begin());
        profile.stored_valid = *got == profile_size;
        profile.stored = profile.stored_valid ? profile.image : ProfileImage{};
        profile.unreadable = false;
        handName(profile.image, name);
        return;
    }
    if (got.error() != Error::FileNotFound) {
        core::logMessage(core::LogLevel::warning, "gameflow",
                         fmt::format("can't read {}: {}", profile_file, errorName(got.error())));
        // The player's file may only be unreadable for now; a fresh profile written over it would
        // lose it for good, so this run keeps the profile in memory.
        if (!profile.unreadable) profile.image = freshProfileImage(profile.default_call_sign);
        profile.unreadable = true;
        profile.stored = {};
        profile.stored_valid = false;
        handName(profile.image, name);
        return;
    }
    profile.image = freshProfileImage(profile.default_call_sign);
    profile.stored = {};
    profile.stored_valid = false;
    profile.unreadable = false;
    saveProfile(profile);
}

void saveProfile(PilotProfile& profile) {
    if (profile.unreadable || !profile.folder) return;
    if (profile.stored_valid && profile.stored == profile.image) return;
    const Result<void> written = formats::writeGameFolderFile(*profile.folder, profile_file, profile.image);
    if (!written) {
        core::logMessage(core::LogLevel::warning, "gameflow",
                         fmt::format("the pilot's profile can't be saved to {}: {}", profile_file,
                                     errorName(written.error())));
        return;
    }
    profile.stored = profile.image;
    profile.stored_valid = true;
}

}  // namespace engine
