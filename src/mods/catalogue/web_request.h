// Web requests of the catalogue and the update check: one GET for a link, with its redirects
// followed here under fixed rules (at most five, never from another computer to this one, plain
// HTTP only on this computer), and its body streamed into a writer under a byte limit. libcurl
// does the protocol work with its own redirects off; bodies come undecoded and are decoded here,
// so the limit counts decoded bytes. Nothing here logs: callers report the errors.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace mods {

// What a caller asks of one request.
struct RequestOptions {
    std::string link;
    std::vector<std::pair<std::string, std::string>> headers;  // extra request headers
    bool allow_local = false;  // links to hosts on this computer are allowed
};

// One transfer's progress, shared with the thread that waits for it and the screens that draw it.
struct TransferProgress {
    std::atomic<std::uint64_t> received{0};  // body bytes handed to the writer
    std::atomic<std::uint64_t> announced{0}; // the length expected, 0 when none is known
    std::atomic<std::uint32_t> steps{0};     // one per response head and per body piece
};

// What the calling thread brings to its requests: whom to trust, where made-up hosts are, and
// the flag that interrupts a pending transfer from another thread (it then fails with Canceled).
struct WebIo {
    std::string ca_file;                      // empty: the system's certificates
    std::vector<std::string> resolve;         // libcurl's "host:port:address" entries
    const std::atomic<bool>* interrupt = nullptr;
};

// A link as parsed: its scheme and host as written (the host may hold escapes and brackets).
struct ParsedLink {
    std::string scheme;
    std::optional<std::string> host;
};
// Parses an absolute link; a link that doesn't parse gives the parser's error.
Result<ParsedLink> parseLink(std::string_view link);

// Whether the host is this computer: "localhost" and its subdomains, IPv4 loopback and 0.0.0.0 in
// every form inet_aton reads, ::, ::1 and loopback mapped into IPv6. No name is looked up.
bool isLocalHostName(std::string_view host);
// The same for a parsed link; a link without a host is not local.
bool isLocalHost(const ParsedLink& link);
// For callers holding only the text: false when the link doesn't parse.
bool isLocalLink(std::string_view link);

// Where a body goes, a piece of at most 64 KiB at a time; false is a failed write.
class BodyWriter {
public:
    virtual bool write(std::span<const std::uint8_t> piece) = 0;

protected:
    ~BodyWriter() = default;
};

// One open request: the client made for it alone, and its answer's head.
class DownloadRequest {
public:
    DownloadRequest();
    ~DownloadRequest();
    DownloadRequest(const DownloadRequest&) = delete;
    DownloadRequest& operator=(const DownloadRequest&) = delete;

    bool isOpen() const;
    // The announced length of the body, when the head gave one.
    std::optional<std::uint64_t> announcedLength() const;
    // The content coding, lower case; empty for none.
    std::string_view contentEncoding() const;
    // The link that answered 200, after its redirects.
    std::string_view link() const;
    // Closes the request and its client; nothing happens to a closed one.
    void close();

    struct State;
    std::unique_ptr<State> state;
};

// Opens a GET for the options' link and follows its redirects until an answer of 200, whose body
// is then ready to stream. On failure nothing stays open.
Result<void> prepareDownloadRequest(DownloadRequest& request, const WebIo& io, const RequestOptions& options,
                                    TransferProgress& progress);

// Streams the open request's decoded body into the writer; more than `limit` bytes is StreamTooLong
// (the piece that passed it was handed over). Gives the bytes written.
Result<std::uint64_t> streamResponseBody(DownloadRequest& request, BodyWriter& writer, std::uint64_t limit,
                                         TransferProgress& progress);

}  // namespace mods
