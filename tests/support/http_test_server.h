// A small scripted HTTP/1.1 server inside the test process, on 127.0.0.1 at a port the system
// picks, for the web requests' tests and benchmark. Each path answers with a scripted reply: its
// status, headers, body pieces with pauses between them, gzip, deflate or zstd coding, an
// announced or chunked length. With TLS it presents a certificate made at start with libcrypto;
// its PEM is the CA file a client trusts. One connection is served at a time, one request each.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace test_support {

struct HttpReply {
    enum class Coding : std::uint8_t { identity, gzip, deflate, zstd };
    enum class Length : std::uint8_t { announced, chunked, until_close };

    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    // The body, sent piece by piece (coded as a whole first, then sent as one piece).
    std::vector<std::shared_ptr<const std::string>> pieces;
    std::chrono::milliseconds pause{0};  // before every piece
    Coding coding = Coding::identity;
    Length length = Length::announced;
    std::int64_t announce = -1;  // a Content-Length to announce in place of the true one

    static HttpReply text(std::string body, int status = 200);
    static HttpReply redirect(std::string location, int status = 302);
};

struct SeenRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;  // names lower case
    std::string header(std::string_view name) const;            // empty when absent
};

// A self-signed certificate and its key, made with libcrypto, naming "localhost", 127.0.0.1
// and the given extra host names.
struct TestCertificate {
    std::string certificate_pem;
    std::string key_pem;
};
TestCertificate makeTestCertificate(const std::vector<std::string>& host_names);

class HttpTestServer {
public:
    // Plain HTTP, or TLS with `certificate`.
    HttpTestServer();
    explicit HttpTestServer(const TestCertificate& certificate);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port><path>" (https with TLS); with another host name when given.
    std::string link(std::string_view path, std::string_view host = "127.0.0.1") const;

    // The reply for `path` (the request target with its query); unknown paths answer 404.
    void route(const std::string& path, HttpReply reply);
    std::vector<SeenRequest> requests() const;
    // Connections accepted so far (a TLS handshake that failed counts too).
    std::size_t connections() const { return connections_.load(); }

private:
    void serve();
    void answer(int socket);
    struct Tls;

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::unique_ptr<Tls> tls_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> connections_{0};
    mutable std::mutex mutex_;
    int answering_ = -1;  // the connection being answered, under mutex_
    std::map<std::string, HttpReply> routes_;
    std::vector<SeenRequest> seen_;
    std::thread thread_;
};

}  // namespace test_support
