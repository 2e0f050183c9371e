#include "mods/catalogue/web_request.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>

#include "mods/catalogue/curl_errors.h"

namespace mods {

namespace {

constexpr std::size_t location_capacity = 8192;
constexpr std::size_t body_piece = 65536;
constexpr int zstd_window_log = 23;  // 8 MiB
constexpr int max_redirects = 5;

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lowerAscii(c);
    return out;
}

bool endsWithAscii(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && lowered(text.substr(text.size() - tail.size())) == tail;
}

// inet_aton's reading: one to four parts, hexadecimal after 0x, octal after a leading 0.
std::optional<std::uint32_t> readIpv4(std::string_view host) {
    std::array<std::uint64_t, 4> parts{};
    std::size_t count = 0;
    std::size_t at = 0;
    while (true) {
        if (count == 4) return std::nullopt;
        const std::size_t dot = host.find('.', at);
        std::string_view part = host.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at);
        if (part.empty()) return std::nullopt;
        unsigned base = 10;
        if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
            base = 16;
            part.remove_prefix(2);
        } else if (part.size() > 1 && part[0] == '0') {
            base = 8;
            part.remove_prefix(1);
        }
        std::uint64_t value = 0;
        for (char c : part) {
            unsigned digit;
            if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
            else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
            else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
            else return std::nullopt;
            if (digit >= base) return std::nullopt;
            value = value * base + digit;
            if (value > 0xFFFFFFFFull) return std::nullopt;
        }
        parts[count++] = value;
        if (dot == std::string_view::npos) break;
        at = dot + 1;
    }
    std::uint32_t address = 0;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (parts[i] > 255) return std::nullopt;
        address |= static_cast<std::uint32_t>(parts[i]) << (24 - 8 * i);
    }
    const unsigned rest_bits = 32 - 8 * static_cast<unsigned>(count - 1);
    const std::uint64_t last = parts[count - 1];
    if (rest_bits < 32 && last >= (1ull << rest_bits)) return std::nullopt;
    return address | static_cast<std::uint32_t>(last);
}

bool localIpv4(std::uint32_t address) { return (address >> 24) == 127 || address == 0; }

}  // namespace

bool isLocalHostName(std::string_view host) {
    std::string decoded;
    if (host.find('%') != std::string_view::npos) {
        char* text = curl_easy_unescape(nullptr, host.data(), static_cast<int>(host.size()), nullptr);
        if (!text) return true;
        decoded = text;
        curl_free(text);
        // A decoded host that wouldn't fit the 256 bytes it is read into counts as local.
        if (decoded.size() > 256) return true;
        host = decoded;
    }
    while (!host.empty() && (host.front() == '[' || host.front() == ']')) host.remove_prefix(1);
    while (!host.empty() && (host.back() == '[' || host.back() == ']')) host.remove_suffix(1);
    while (!host.empty() && host.back() == '.') host.remove_suffix(1);
    if (lowered(host) == "localhost" || endsWithAscii(host, ".localhost")) return true;
    if (auto v4 = readIpv4(host)) return localIpv4(*v4);
    std::string v6(host.substr(0, host.find('%')));
    in6_addr address{};
    if (inet_pton(AF_INET6, v6.c_str(), &address) != 1) return false;
    static constexpr std::array<std::uint8_t, 16> unspecified{};
    static constexpr std::array<std::uint8_t, 16> loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (std::memcmp(address.s6_addr, unspecified.data(), 16) == 0 || std::memcmp(address.s6_addr, loopback.data(), 16) == 0)
        return true;
    static constexpr std::array<std::uint8_t, 12> mapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(address.s6_addr, mapped.data(), 12) != 0) return false;
    const std::uint8_t* b = address.s6_addr + 12;
    return localIpv4((std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3]);
}

bool isLocalHost(const ParsedLink& link) { return link.host && isLocalHostName(*link.host); }

namespace {

void startCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlFree>;

std::optional<std::string> urlPart(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
}

// Parses `link`, alone or against `base` as a reference is resolved against a link.
Result<Url> parseUrl(std::string_view link, CURLU* base = nullptr) {
    if (link.find('\0') != std::string_view::npos) return Error::UnexpectedCharacter;
    Url url(base ? curl_url_dup(base) : curl_url());
    if (!url) return Error::OutOfMemory;
    const std::string text(link);
    if (CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME))
        return curlUrlError(code);
    return url;
}

ParsedLink describe(CURLU* url) {
    ParsedLink parsed;
    parsed.scheme = urlPart(url, CURLUPART_SCHEME).value_or("");
    parsed.host = urlPart(url, CURLUPART_HOST);
    return parsed;
}

// https stays; http only to this computer, else it becomes https; nothing else is fetched.
Result<void> chooseScheme(CURLU* url, bool local) {
    const std::string scheme = lowered(urlPart(url, CURLUPART_SCHEME).value_or(""));
    if (scheme == "https") return {};
    if (scheme != "http") return Error::UnsupportedUriScheme;
    if (!local && curl_url_set(url, CURLUPART_SCHEME, "https", 0) != CURLUE_OK) return Error::OutOfMemory;
    return {};
}

enum class Coding : std::uint8_t { identity, inflate, zstd };

}  // namespace

Result<ParsedLink> parseLink(std::string_view link) {
    startCurl();
    OBR_TRY(Url url, parseUrl(link));
    return describe(url.get());
}

bool isLocalLink(std::string_view link) {
    auto parsed = parseLink(link);
    return parsed && isLocalHost(*parsed);
}

struct DownloadRequest::State {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string link;
    const std::atomic<bool>* interrupt = nullptr;

    // The answer's head.
    long status = 0;
    bool head_done = false;
    std::vector<std::pair<std::string, std::string>> head;
    std::optional<std::uint64_t> announced;
    std::string encoding;

    bool transfer_done = false;
    CURLcode result = CURLE_OK;

    // While streaming: where decoded pieces go, and why the stream stopped early.
    bool streaming = false;
    std::function<bool(const char*, std::size_t)> sink;
    std::optional<Error> stream_error;

    ~State() {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        curl_slist_free_all(headers);
    }

    std::optional<std::string_view> header(std::string_view name) const {
        std::optional<std::string_view> found;
        for (const auto& [key, value] : head)
            if (key == name) found = value;
        return found;
    }
};

namespace {

using State = DownloadRequest::State;

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context) {
    State& state = *static_cast<State*>(context);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        state.head.clear();
        state.status = 0;
        const std::size_t space = line.find(' ');
        if (space != std::string_view::npos)
            for (std::size_t i = space + 1; i < line.size() && i < space + 4 && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
                state.status = state.status * 10 + (line[i] - '0');
    } else if (line.empty()) {
        if (state.status >= 200) state.head_done = true;  // 1xx heads are passed over
    } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        state.head.emplace_back(lowered(line.substr(0, colon)), std::string(value));
    }
    return size * count;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context) {
    State& state = *static_cast<State*>(context);
    // Before the body is asked for, it waits inside the client.
    if (!state.streaming) return CURL_WRITEFUNC_PAUSE;
    if (!state.sink(data, size * count)) return 0;
    return size * count;
}

int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const State& state = *static_cast<const State*>(context);
    return state.interrupt && state.interrupt->load() ? 1 : 0;
}

Error transferError(const State& state) {
    long os_errno = 0;
    curl_easy_getinfo(state.easy, CURLINFO_OS_ERRNO, &os_errno);
    return curlError(state.result, os_errno);
}

// Runs the transfer until `enough` holds or it ends; a set interrupt ends it with Canceled.
template <typename Enough>
Result<void> drive(State& state, Enough enough) {
    while (!enough() && !state.transfer_done) {
        int running = 0;
        if (curl_multi_perform(state.multi, &running) != CURLM_OK) return Error::Unexpected;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(state.multi, &left)) {
            if (message->msg == CURLMSG_DONE) {
                state.transfer_done = true;
                state.result = message->data.result;
            }
        }
        if (enough() || state.transfer_done) break;
        if (state.interrupt && state.interrupt->load()) return Error::Canceled;
        curl_multi_poll(state.multi, nullptr, 0, 50, nullptr);
    }
    return {};
}

// One GET for `link`, up to its answer's head.
Result<std::unique_ptr<State>> openRequest(const std::string& link, const WebIo& io, const RequestOptions& options) {
    auto state = std::make_unique<State>();
    state->link = link;
    state->interrupt = io.interrupt;
    state->multi = curl_multi_init();
    state->easy = curl_easy_init();
    if (!state->multi || !state->easy) return Error::OutOfMemory;
    CURL* easy = state->easy;
    curl_easy_setopt(easy, CURLOPT_URL, state->link.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Obrynth");
    // Bodies arrive as sent and are decoded here, under our own limits.
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(body_piece));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, state.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, state.get());
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, state.get());
    if (!io.ca_file.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, io.ca_file.c_str());
    curl_slist* resolve = nullptr;
    for (const std::string& entry : io.resolve) resolve = curl_slist_append(resolve, entry.c_str());
    curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve);
    std::vector<std::string> lines{"Accept-Encoding: zstd, gzip, deflate"};
    for (const auto& [name, value] : options.headers) lines.push_back(name + ": " + value);
    for (const std::string& line : lines) {
        curl_slist* grown = curl_slist_append(state->headers, line.c_str());
        if (!grown) return Error::OutOfMemory;
        state->headers = grown;
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, state->headers);
    if (curl_multi_add_handle(state->multi, easy) != CURLM_OK) return Error::Unexpected;
    auto driven = drive(*state, [&] { return state->head_done; });
    // libcurl copies the resolve list when the transfer starts.
    curl_slist_free_all(resolve);
    curl_easy_setopt(easy, CURLOPT_RESOLVE, nullptr);
    if (!driven) return driven.error();
    if (!state->head_done) return state->result != CURLE_OK ? transferError(*state) : Error::HttpHeadersInvalid;
    curl_off_t length = -1;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
        state->announced = static_cast<std::uint64_t>(length);
    state->encoding = lowered(state->header("content-encoding").value_or(""));
    return state;
}

}  // namespace

DownloadRequest::DownloadRequest() = default;
DownloadRequest::~DownloadRequest() = default;
bool DownloadRequest::isOpen() const { return state != nullptr; }
std::optional<std::uint64_t> DownloadRequest::announcedLength() const { return state ? state->announced : std::nullopt; }
std::string_view DownloadRequest::contentEncoding() const { return state ? std::string_view(state->encoding) : std::string_view(); }
std::string_view DownloadRequest::link() const { return state ? std::string_view(state->link) : std::string_view(); }
void DownloadRequest::close() { state.reset(); }

Result<void> prepareDownloadRequest(DownloadRequest& request, const WebIo& io, const RequestOptions& options,
                                    TransferProgress& progress) {
    request.close();
    startCurl();
    OBR_TRY(Url url, parseUrl(options.link));
    bool local = isLocalHost(describe(url.get()));
    if (local && !options.allow_local) return Error::LoopbackRefused;
    OBR_TRY_VOID(chooseScheme(url.get(), local));
    for (int redirects = 0;;) {
        const std::string link = urlPart(url.get(), CURLUPART_URL).value_or("");
        OBR_TRY(std::unique_ptr<State> state, openRequest(link, io, options));
        progress.steps.fetch_add(1);
        if (state->status >= 300 && state->status <= 399) {
            if (redirects == max_redirects) return Error::TooManyRedirects;
            const auto location = state->header("location");
            if (!location) return Error::RedirectWithoutLocation;
            if (location->size() > location_capacity) return Error::RedirectTooLong;
            auto next = parseUrl(*location, url.get());
            if (!next) return Error::BadRedirect;
            if (urlPart(next->get(), CURLUPART_URL).value_or("").size() > location_capacity)
                return Error::RedirectTooLong;
            const bool next_local = isLocalHost(describe(next->get()));
            // A redirect never leads from another computer to this one.
            if (next_local && !(local && options.allow_local)) return Error::LoopbackRefused;
            OBR_TRY_VOID(chooseScheme(next->get(), next_local));
            url = std::move(*next);
            local = next_local;
            ++redirects;
            continue;
        }
        if (state->status == 200) {
            request.state = std::move(state);
            return {};
        }
        return state->status == 404 ? Error::NotFound : Error::ServerRefused;
    }
}

namespace {

// The body's decoder: pieces of at most 64 KiB go to the writer as they are decoded.
class BodyDecoder {
public:
    ~BodyDecoder() {
        if (inflating_) inflateEnd(&z_);
        ZSTD_freeDCtx(zstd_);
    }

    Result<void> start(std::string_view encoding) {
        if (encoding.empty() || encoding == "identity") return {};
        if (encoding == "compress" || encoding == "x-compress") return Error::UnsupportedCompressionMethod;
        if (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate") {
            coding_ = Coding::inflate;
            // gzip is read with its header; deflate is the zlib stream, as HTTP names it.
            if (inflateInit2(&z_, encoding == "deflate" ? 15 : 31) != Z_OK) return Error::OutOfMemory;
            inflating_ = true;
        } else if (encoding == "zstd") {
            coding_ = Coding::zstd;
            zstd_ = ZSTD_createDCtx();
            if (!zstd_) return Error::OutOfMemory;
            ZSTD_DCtx_setParameter(zstd_, ZSTD_d_windowLogMax, zstd_window_log);
        } else {
            return Error::HttpContentEncodingUnsupported;
        }
        out_.reset(new (std::nothrow) std::uint8_t[body_piece]);
        if (!out_) return Error::OutOfMemory;
        return {};
    }

    // Decodes `data` and hands each piece to `give`; an error of the decoder or of `give`.
    template <typename Give>
    Result<void> feed(const std::uint8_t* data, std::size_t size, Give give) {
        if (coding_ == Coding::identity) {
            for (std::size_t at = 0; at < size; at += body_piece)
                OBR_TRY_VOID(give(std::span(data + at, std::min(body_piece, size - at))));
            return {};
        }
        seen_input_ = seen_input_ || size > 0;
        if (finished_) return {};  // whatever follows the coded stream is not body
        if (coding_ == Coding::inflate) {
            z_.next_in = const_cast<Bytef*>(data);
            z_.avail_in = static_cast<uInt>(size);
            while (z_.avail_in > 0 && !finished_) {
                z_.next_out = out_.get();
                z_.avail_out = static_cast<uInt>(body_piece);
                const int rc = inflate(&z_, Z_NO_FLUSH);
                if (rc == Z_MEM_ERROR) return Error::OutOfMemory;
                if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return Error::Corrupt;
                finished_ = rc == Z_STREAM_END;
                const std::size_t made = body_piece - z_.avail_out;
                if (made > 0) OBR_TRY_VOID(give(std::span<const std::uint8_t>(out_.get(), made)));
                if (rc == Z_BUF_ERROR && made == 0) break;
            }
            return {};
        }
        ZSTD_inBuffer in{data, size, 0};
        while (in.pos < in.size || pending_) {
            ZSTD_outBuffer out{out_.get(), body_piece, 0};
            const std::size_t consumed = in.pos;
            const std::size_t rc = ZSTD_decompressStream(zstd_, &out, &in);
            if (ZSTD_isError(rc))
                return ZSTD_getErrorCode(rc) == ZSTD_error_memory_allocation ? Error::OutOfMemory : Error::Corrupt;
            // A call that found nothing left to flush says nothing about the frame.
            if (out.pos > 0 || in.pos > consumed) frame_open_ = rc != 0;
            // A full output may leave decoded bytes inside the decoder.
            pending_ = out.pos == out.size;
            if (out.pos > 0) OBR_TRY_VOID(give(std::span<const std::uint8_t>(out_.get(), out.pos)));
            if (out.pos == 0 && in.pos == in.size) break;
        }
        return {};
    }

    // Whether the coded stream ended where the body did.
    bool complete() const {
        if (coding_ == Coding::inflate) return finished_ || !seen_input_;
        if (coding_ == Coding::zstd) return !frame_open_;
        return true;
    }

private:
    Coding coding_ = Coding::identity;
    z_stream z_{};
    bool inflating_ = false;
    ZSTD_DCtx* zstd_ = nullptr;
    std::unique_ptr<std::uint8_t[]> out_;
    bool finished_ = false;
    bool seen_input_ = false;
    bool frame_open_ = false;
    bool pending_ = false;
};

}  // namespace

Result<std::uint64_t> streamResponseBody(DownloadRequest& request, BodyWriter& writer, std::uint64_t limit,
                                         TransferProgress& progress) {
    if (!request.isOpen()) return Error::InvalidArgument;
    State& state = *request.state;
    BodyDecoder decoder;
    OBR_TRY_VOID(decoder.start(state.encoding));
    std::uint64_t total = 0;
    const auto give = [&](std::span<const std::uint8_t> piece) -> Result<void> {
        if (!writer.write(piece)) return Error::WriteFailed;
        total += piece.size();
        if (total > limit) return Error::StreamTooLong;
        progress.received.fetch_add(piece.size(), std::memory_order_relaxed);
        progress.steps.fetch_add(1, std::memory_order_relaxed);
        return {};
    };
    state.sink = [&](const char* data, std::size_t size) {
        auto fed = decoder.feed(reinterpret_cast<const std::uint8_t*>(data), size, give);
        if (!fed) state.stream_error = fed.error();
        return fed.ok();
    };
    state.streaming = true;
    curl_easy_pause(state.easy, CURLPAUSE_CONT);
    auto driven = drive(state, [&] { return state.stream_error.has_value(); });
    state.sink = nullptr;
    if (state.stream_error) return *state.stream_error;
    if (!driven) return driven.error();
    if (state.result != CURLE_OK) return transferError(state);
    if (!decoder.complete()) return Error::Corrupt;
    return total;
}

}  // namespace mods
