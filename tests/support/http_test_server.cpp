#include "support/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace test_support {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string zlibCode(const std::string& body, int window_bits) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&z, body.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    z.avail_in = static_cast<uInt>(body.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string zstdCode(const std::string& body) {
    std::string out(ZSTD_compressBound(body.size()), '\0');
    const std::size_t n = ZSTD_compress(out.data(), out.size(), body.data(), body.size(), 3);
    if (ZSTD_isError(n)) throw std::runtime_error("ZSTD_compress");
    out.resize(n);
    return out;
}

// One accepted connection, plain or TLS.
class Connection {
public:
    Connection(int socket, SSL* ssl) : socket_(socket), ssl_(ssl) {}
    ~Connection() {
        if (ssl_) {
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
    }
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const std::size_t step = std::min<std::size_t>(bytes.size(), 1 << 20);
            long n = ssl_ ? SSL_write(ssl_, bytes.data(), static_cast<int>(step))
                          : ::send(socket_, bytes.data(), step, MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    long receive(char* buffer, std::size_t size) {
        return ssl_ ? SSL_read(ssl_, buffer, static_cast<int>(size)) : ::recv(socket_, buffer, size, 0);
    }

private:
    int socket_;
    SSL* ssl_;
};

}  // namespace

HttpReply HttpReply::text(std::string body, int status) {
    HttpReply reply;
    reply.status = status;
    reply.pieces.push_back(std::make_shared<const std::string>(std::move(body)));
    return reply;
}

HttpReply HttpReply::redirect(std::string location, int status) {
    HttpReply reply;
    reply.status = status;
    reply.headers.emplace_back("Location", std::move(location));
    return reply;
}

std::string SeenRequest::header(std::string_view name) const {
    const std::string wanted = lower(name);
    for (const auto& [key, value] : headers)
        if (key == wanted) return value;
    return {};
}

TestCertificate makeTestCertificate(const std::vector<std::string>& host_names) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    if (!key || !cert) throw std::runtime_error("no key or certificate");
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    std::string alt = "DNS:localhost,IP:127.0.0.1";
    for (const std::string& host : host_names) alt += ",DNS:" + host;
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, alt}, std::pair{NID_basic_constraints, std::string("critical,CA:TRUE")}}) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
        if (!extension) throw std::runtime_error("certificate extension");
        X509_add_ext(cert, extension, -1);
        X509_EXTENSION_free(extension);
    }
    if (X509_sign(cert, key, EVP_sha256()) == 0) throw std::runtime_error("X509_sign");
    TestCertificate made;
    auto pem = [](auto write) {
        BIO* bio = BIO_new(BIO_s_mem());
        write(bio);
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        std::string text(data, static_cast<std::size_t>(n));
        BIO_free(bio);
        return text;
    };
    made.certificate_pem = pem([&](BIO* bio) { PEM_write_bio_X509(bio, cert); });
    made.key_pem = pem([&](BIO* bio) { PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); });
    X509_free(cert);
    EVP_PKEY_free(key);
    return made;
}

struct HttpTestServer::Tls {
    SSL_CTX* context = nullptr;
    ~Tls() { SSL_CTX_free(context); }
};

HttpTestServer::HttpTestServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0)
        throw std::runtime_error("the test server can't listen");
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

HttpTestServer::HttpTestServer(const TestCertificate& certificate) : HttpTestServer() {
    auto tls = std::make_unique<Tls>();
    tls->context = SSL_CTX_new(TLS_server_method());
    BIO* cert_bio = BIO_new_mem_buf(certificate.certificate_pem.data(), static_cast<int>(certificate.certificate_pem.size()));
    BIO* key_bio = BIO_new_mem_buf(certificate.key_pem.data(), static_cast<int>(certificate.key_pem.size()));
    X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
    const bool ok = cert && key && SSL_CTX_use_certificate(tls->context, cert) == 1 &&
                    SSL_CTX_use_PrivateKey(tls->context, key) == 1;
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(cert_bio);
    BIO_free(key_bio);
    if (!ok) throw std::runtime_error("the test server's certificate");
    std::lock_guard lock(mutex_);
    tls_ = std::move(tls);
}

HttpTestServer::~HttpTestServer() {
    stop_ = true;
    {
        // A client that neither reads nor closes (a thread of the code under test left running)
        // would hold the server in a send or a receive, and this join with it.
        std::lock_guard lock(mutex_);
        if (answering_ >= 0) ::shutdown(answering_, SHUT_RDWR);
    }
    thread_.join();
    ::close(listener_);
}

std::string HttpTestServer::link(std::string_view path, std::string_view host) const {
    std::lock_guard lock(mutex_);
    return std::string(tls_ ? "https://" : "http://") + std::string(host) + ":" + std::to_string(port_) + std::string(path);
}

void HttpTestServer::route(const std::string& path, HttpReply reply) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(reply);
}

std::vector<SeenRequest> HttpTestServer::requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

void HttpTestServer::serve() {
    // TLS writes to a connection shut down by the stop raise SIGPIPE; here they fail instead.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (!stop_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0) continue;
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) continue;
        ++connections_;
        {
            // The stop shuts down only a connection it can see; one accepted after it isn't answered.
            std::lock_guard lock(mutex_);
            if (stop_) {
                ::close(socket);
                break;
            }
            answering_ = socket;
        }
        answer(socket);
        {
            std::lock_guard lock(mutex_);
            answering_ = -1;
        }
        ::close(socket);
    }
}

void HttpTestServer::answer(int socket) {
    SSL* ssl = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (tls_) {
            ssl = SSL_new(tls_->context);
            SSL_set_fd(ssl, socket);
        }
    }
    // A receive that never ends would hold the server; a client that stops talking is dropped.
    timeval limit{5, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (ssl && SSL_accept(ssl) != 1) {
        ERR_clear_error();
        SSL_free(ssl);
        return;
    }
    Connection connection(socket, ssl);

    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < (1 << 20)) {
        const long n = connection.receive(buffer, sizeof buffer);
        if (n <= 0) return;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    SeenRequest request;
    std::size_t line_end = head.find("\r\n");
    const std::string first = head.substr(0, line_end);
    const std::size_t space = first.find(' ');
    request.method = first.substr(0, space);
    request.target = first.substr(space + 1, first.rfind(' ') - space - 1);
    for (std::size_t at = line_end + 2; at < head.size();) {
        const std::size_t end = head.find("\r\n", at);
        if (end == std::string::npos || end == at) break;
        const std::string line = head.substr(at, end - at);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            request.headers.emplace_back(lower(line.substr(0, colon)), value);
        }
        at = end + 2;
    }

    HttpReply reply;
    {
        std::lock_guard lock(mutex_);
        seen_.push_back(request);
        auto found = routes_.find(request.target);
        reply = found != routes_.end() ? found->second : HttpReply::text("not here", 404);
    }

    std::vector<std::shared_ptr<const std::string>> pieces = reply.pieces;
    std::string coding;
    if (reply.coding != HttpReply::Coding::identity) {
        std::string whole;
        for (const auto& piece : pieces) whole += *piece;
        switch (reply.coding) {
        case HttpReply::Coding::gzip: whole = zlibCode(whole, 31), coding = "gzip"; break;
        case HttpReply::Coding::deflate: whole = zlibCode(whole, 15), coding = "deflate"; break;
        default: whole = zstdCode(whole), coding = "zstd"; break;
        }
        pieces = {std::make_shared<const std::string>(std::move(whole))};
    }
    std::uint64_t total = 0;
    for (const auto& piece : pieces) total += piece->size();

    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\nConnection: close\r\n";
    for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
    if (!coding.empty()) out += "Content-Encoding: " + coding + "\r\n";
    const bool bodiless = reply.status == 204 || reply.status == 304 || request.method == "HEAD";
    if (reply.length == HttpReply::Length::announced && !bodiless)
        out += "Content-Length: " + std::to_string(reply.announce >= 0 ? static_cast<std::uint64_t>(reply.announce) : total) + "\r\n";
    if (reply.length == HttpReply::Length::chunked) out += "Transfer-Encoding: chunked\r\n";
    out += "\r\n";
    if (!connection.send(out) || bodiless) return;
    for (const auto& piece : pieces) {
        // Paused in small steps, so that a stopping server doesn't wait out a long pause.
        for (auto left = reply.pause; left.count() > 0 && !stop_; left -= std::chrono::milliseconds(10))
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
        if (stop_) return;
        if (reply.length == HttpReply::Length::chunked) {
            if (piece->empty()) continue;
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", piece->size());
            if (!connection.send(size) || !connection.send(*piece) || !connection.send("\r\n")) return;
        } else if (!connection.send(*piece)) {
            return;
        }
    }
    if (reply.length == HttpReply::Length::chunked) connection.send("0\r\n\r\n");
}

}  // namespace test_support
