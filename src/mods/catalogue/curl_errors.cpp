#include "mods/catalogue/curl_errors.h"

#include <curl/curl.h>

#include <cerrno>
#include <utility>

namespace mods {

namespace {

constexpr std::pair<CURLcode, Error> transfer_errors[] = {
    {CURLE_UNSUPPORTED_PROTOCOL, Error::UnsupportedUriScheme},
    {CURLE_URL_MALFORMAT, Error::InvalidFormat},
    {CURLE_COULDNT_RESOLVE_PROXY, Error::NameServerFailure},
    {CURLE_COULDNT_RESOLVE_HOST, Error::UnknownHostName},
    {CURLE_COULDNT_CONNECT, Error::ConnectionRefused},
    {CURLE_WEIRD_SERVER_REPLY, Error::HttpHeadersInvalid},
    {CURLE_GOT_NOTHING, Error::HttpHeadersInvalid},
    {CURLE_HTTP2, Error::HttpHeadersInvalid},
    {CURLE_HTTP2_STREAM, Error::HttpHeadersInvalid},
    {CURLE_PARTIAL_FILE, Error::HttpChunkTruncated},
    {CURLE_BAD_CONTENT_ENCODING, Error::HttpContentEncodingUnsupported},
    {CURLE_FILESIZE_EXCEEDED, Error::StreamTooLong},
    {CURLE_HTTP_RETURNED_ERROR, Error::ServerRefused},
    {CURLE_REMOTE_ACCESS_DENIED, Error::ServerRefused},
    {CURLE_RANGE_ERROR, Error::ServerRefused},
    {CURLE_TOO_MANY_REDIRECTS, Error::TooManyRedirects},
    {CURLE_WRITE_ERROR, Error::WriteFailed},
    {CURLE_OUT_OF_MEMORY, Error::OutOfMemory},
    {CURLE_OPERATION_TIMEDOUT, Error::ConnectionTimedOut},
    {CURLE_ABORTED_BY_CALLBACK, Error::Canceled},
    {CURLE_INTERFACE_FAILED, Error::NetworkUnreachable},
    {CURLE_SEND_ERROR, Error::ConnectionResetByPeer},
    {CURLE_RECV_ERROR, Error::ConnectionResetByPeer},
    {CURLE_SSL_CONNECT_ERROR, Error::TlsAlert},
    {CURLE_SSL_ENGINE_NOTFOUND, Error::TlsInitializationFailed},
    {CURLE_SSL_ENGINE_SETFAILED, Error::TlsInitializationFailed},
    {CURLE_SSL_ENGINE_INITFAILED, Error::TlsInitializationFailed},
    {CURLE_SSL_CIPHER, Error::TlsInitializationFailed},
    {CURLE_SSL_CERTPROBLEM, Error::TlsInitializationFailed},
    {CURLE_PEER_FAILED_VERIFICATION, Error::TlsCertificateNotVerified},
    {CURLE_SSL_ISSUER_ERROR, Error::TlsCertificateNotVerified},
    {CURLE_SSL_INVALIDCERTSTATUS, Error::TlsCertificateNotVerified},
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, Error::TlsCertificateNotVerified},
    {CURLE_SSL_SHUTDOWN_FAILED, Error::TlsConnectionTruncated},
    {CURLE_SSL_CACERT_BADFILE, Error::CertificateBundleLoadFailure},
    {CURLE_SSL_CRL_BADFILE, Error::CertificateBundleLoadFailure},
};

constexpr std::pair<CURLUcode, Error> link_errors[] = {
    {CURLUE_BAD_PORT_NUMBER, Error::InvalidPort},
    {CURLUE_BAD_HOSTNAME, Error::InvalidHostName},
    {CURLUE_BAD_IPV6, Error::InvalidHostName},
    {CURLUE_NO_HOST, Error::UriMissingHost},
    {CURLUE_NO_SCHEME, Error::InvalidFormat},
    {CURLUE_BAD_SCHEME, Error::UnexpectedCharacter},
    {CURLUE_BAD_SLASHES, Error::InvalidFormat},
    {CURLUE_BAD_LOGIN, Error::UnexpectedCharacter},
    {CURLUE_BAD_USER, Error::UnexpectedCharacter},
    {CURLUE_BAD_PASSWORD, Error::UnexpectedCharacter},
    {CURLUE_BAD_PATH, Error::UnexpectedCharacter},
    {CURLUE_BAD_QUERY, Error::UnexpectedCharacter},
    {CURLUE_BAD_FRAGMENT, Error::UnexpectedCharacter},
    {CURLUE_MALFORMED_INPUT, Error::UnexpectedCharacter},
    {CURLUE_OUT_OF_MEMORY, Error::OutOfMemory},
};

}  // namespace

Error curlError(int code, long os_errno) {
    if (code == CURLE_COULDNT_CONNECT) {
        if (os_errno == ENETUNREACH || os_errno == EHOSTUNREACH) return Error::NetworkUnreachable;
        if (os_errno == ETIMEDOUT) return Error::ConnectionTimedOut;
    }
    for (const auto& [curl, ours] : transfer_errors)
        if (curl == code) return ours;
    return Error::Unexpected;
}

Error curlUrlError(int code) {
    for (const auto& [curl, ours] : link_errors)
        if (curl == code) return ours;
    return Error::InvalidFormat;
}

}  // namespace mods
