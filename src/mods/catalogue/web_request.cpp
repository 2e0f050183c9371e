#include "mods/catalogue/web_request.h"

namespace mods {

struct DownloadRequest::State {};

DownloadRequest::DownloadRequest() = default;
DownloadRequest::~DownloadRequest() = default;
bool DownloadRequest::isOpen() const { return state != nullptr; }
std::optional<std::uint64_t> DownloadRequest::announcedLength() const { return std::nullopt; }
std::string_view DownloadRequest::contentEncoding() const { return {}; }
std::string_view DownloadRequest::link() const { return {}; }
void DownloadRequest::close() { state.reset(); }

Result<ParsedLink> parseLink(std::string_view) { return Error::NotBuiltYet; }
bool isLocalHostName(std::string_view) { return false; }
bool isLocalHost(const ParsedLink& link) { return link.host && isLocalHostName(*link.host); }
bool isLocalLink(std::string_view link) {
    auto parsed = parseLink(link);
    return parsed && isLocalHost(*parsed);
}

Result<void> prepareDownloadRequest(DownloadRequest&, const WebIo&, const RequestOptions&, TransferProgress&) {
    return Error::NotBuiltYet;
}
Result<std::uint64_t> streamResponseBody(DownloadRequest&, BodyWriter&, std::uint64_t, TransferProgress&) {
    return Error::NotBuiltYet;
}

}  // namespace mods
