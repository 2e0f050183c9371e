#include "mods/catalogue/web_request.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "mods/catalogue/curl_errors.h"
#include "mods/catalogue/fetch_memory.h"
#include "support/http_test_server.h"
#include "support/temp_folder.h"

namespace mods {
namespace {

using test_support::HttpReply;
using test_support::HttpTestServer;

// Collects the body, and can refuse after a number of bytes.
class Collect final : public BodyWriter {
public:
    bool write(std::span<const std::uint8_t> piece) override {
        bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        return bytes.size() <= refuse_after;
    }
    std::string bytes;
    std::size_t refuse_after = SIZE_MAX;
};

RequestOptions local(std::string link) { return RequestOptions{std::move(link), {}, true}; }

// Prepares and streams; the error of whichever failed.
Result<std::string> get(const WebIo& io, const RequestOptions& options, std::uint64_t limit, TransferProgress& progress,
                        Collect& into) {
    DownloadRequest request;
    OBR_TRY_VOID(prepareDownloadRequest(request, io, options, progress));
    OBR_TRY_VOID(streamResponseBody(request, into, limit, progress));
    return into.bytes;
}

Result<std::string> get(const RequestOptions& options, std::uint64_t limit = 1 << 20, const WebIo& io = {}) {
    TransferProgress progress;
    Collect into;
    return get(io, options, limit, progress, into);
}

std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(LocalHosts, ThisComputerInEveryFormAndNothingElse) {
    for (const char* host : {"localhost", "127.0.0.1", "127.1", "2130706433", "0x7f000001", "0X7F.1", "017700000001",
                             "0.0.0.0", "0", "[::1]", "[::]", "[::ffff:127.0.0.1]", "[::ffff:7f00:1]", "LocalHost.",
                             "a.localhost", ".localhost", "A.LOCALHOST..", "0x", "%6c%6fcalhost", "[::1%25lo]"}) {
        SCOPED_TRACE(host);
        EXPECT_TRUE(isLocalHostName(host));
    }
    for (const char* host : {"128.0.0.1", "[::2]", "example.com", "localhost.example", "notlocalhost", "127.0.0.1.5",
                             "256.0.0.1", "1.2.3.4.5", "127..1", "[::ffff:128.0.0.1]", "[fe80::1]", ""}) {
        SCOPED_TRACE(host);
        EXPECT_FALSE(isLocalHostName(host));
    }
    // A decoded host that would not fit its 256 bytes counts as local.
    EXPECT_TRUE(isLocalHostName("%61" + std::string(300, 'a')));
    EXPECT_FALSE(isLocalHostName(std::string(300, 'a')));
}

TEST(LocalHosts, LinksToThisComputerAreRefusedUnlessAllowed) {
    for (const char* link : {"http://127.0.0.1/", "http://127.1/", "http://2130706433/", "http://0x7f000001/",
                             "https://0.0.0.0/", "http://[::1]/", "http://[::ffff:127.0.0.1]/", "http://LocalHost./",
                             "https://a.localhost/x"}) {
        SCOPED_TRACE(link);
        EXPECT_TRUE(isLocalLink(link));
        EXPECT_EQ(get(RequestOptions{link, {}, false}).error(), Error::LoopbackRefused);
    }
    EXPECT_FALSE(isLocalLink("https://128.0.0.1/"));
    EXPECT_FALSE(isLocalLink("https://[::2]/"));
    EXPECT_FALSE(isLocalLink("not a link"));
}

TEST(WebRequests, LinksThatAreNoLinksFailWithTheParsersError) {
    EXPECT_EQ(get(local("ftp://127.0.0.1/x")).error(), Error::UnsupportedUriScheme);
    EXPECT_EQ(get(local("http://127.0.0.1:99999/")).error(), Error::InvalidPort);
    EXPECT_EQ(get(local("no scheme")).error(), Error::UnexpectedCharacter);
}

TEST(WebRequests, PlainHttpToThisComputerSendsTheNameAndTheCallersHeaders) {
    HttpTestServer server;
    server.route("/index.json", HttpReply::text("{\"mods\":[]}"));
    RequestOptions options = local(server.link("/index.json"));
    options.headers.emplace_back("Accept", "application/vnd.github+json");
    EXPECT_EQ(get(options).value(), "{\"mods\":[]}");
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].header("user-agent"), "Obrynth");
    EXPECT_EQ(seen[0].header("accept"), "application/vnd.github+json");
    // A scheme in capitals is the same scheme.
    std::string shouted = server.link("/index.json");
    shouted.replace(0, 4, "HTTP");
    EXPECT_TRUE(get(local(shouted)));
}

TEST(WebRequests, AnswersOtherThan200AreRefused) {
    HttpTestServer server;
    server.route("/empty", HttpReply::text("", 204));
    server.route("/part", HttpReply::text("abc", 206));
    server.route("/broken", HttpReply::text("oops", 500));
    EXPECT_EQ(get(local(server.link("/empty"))).error(), Error::ServerRefused);
    EXPECT_EQ(get(local(server.link("/part"))).error(), Error::ServerRefused);
    EXPECT_EQ(get(local(server.link("/broken"))).error(), Error::ServerRefused);
    EXPECT_EQ(get(local(server.link("/missing"))).error(), Error::NotFound);
}

TEST(WebRequests, FiveRedirectsAreFollowedAndTheSixthFails) {
    HttpTestServer server;
    for (int i = 0; i < 6; ++i)
        server.route("/r" + std::to_string(i), HttpReply::redirect("/r" + std::to_string(i + 1), 301 + i % 3));
    server.route("/r6", HttpReply::text("arrived"));
    TransferProgress progress;
    Collect into;
    EXPECT_EQ(get({}, local(server.link("/r1")), 100, progress, into).value(), "arrived");
    EXPECT_EQ(server.requests().size(), 6u);
    EXPECT_EQ(progress.steps.load(), 6u + 1u);  // six heads, one body piece

    EXPECT_EQ(get(local(server.link("/r0"))).error(), Error::TooManyRedirects);
    EXPECT_EQ(server.requests().size(), 12u);
}

TEST(WebRequests, RedirectsResolveAgainstTheCurrentLinkWithinTheirLimits) {
    HttpTestServer server;
    server.route("/a/x/start", HttpReply::redirect("../b/end?q=1"));
    server.route("/a/b/end?q=1", HttpReply::text("resolved"));
    HttpReply none;
    none.status = 303;
    server.route("/none", none);
    server.route("/long", HttpReply::redirect("/" + std::string(8192, 'l')));
    server.route("/fits", HttpReply::redirect("/" + std::string(8191, 'f')));
    server.route("/bad", HttpReply::redirect("http://[nonsense/"));
    server.route("/ftp", HttpReply::redirect("ftp://127.0.0.1/file"));
    EXPECT_EQ(get(local(server.link("/a/x/start"))).value(), "resolved");
    EXPECT_EQ(get(local(server.link("/none"))).error(), Error::RedirectWithoutLocation);
    EXPECT_EQ(get(local(server.link("/long"))).error(), Error::RedirectTooLong);
    EXPECT_EQ(get(local(server.link("/fits"))).error(), Error::RedirectTooLong);  // the resolved link passes 8,192
    EXPECT_EQ(get(local(server.link("/bad"))).error(), Error::BadRedirect);
    EXPECT_EQ(get(local(server.link("/ftp"))).error(), Error::UnsupportedUriScheme);
}

TEST(WebRequests, ThisComputerMayRedirectWithinItselfOnlyWhenAllowed) {
    HttpTestServer target;
    target.route("/here", HttpReply::text("here"));
    HttpTestServer server;
    server.route("/go", HttpReply::redirect(target.link("/here", "localhost")));
    EXPECT_EQ(get(local(server.link("/go"))).value(), "here");
}

TEST(WebRequests, StatusAndBodyErrorsOfTheStream) {
    HttpTestServer server;
    HttpReply compress = HttpReply::text("data");
    compress.headers.emplace_back("Content-Encoding", "compress");
    server.route("/compress", compress);
    HttpReply brotli = HttpReply::text("data");
    brotli.headers.emplace_back("Content-Encoding", "br");
    server.route("/br", brotli);
    server.route("/text", HttpReply::text(std::string(1000, 'w')));
    HttpReply cut = HttpReply::text("only part");
    cut.announce = 100;
    server.route("/cut", cut);
    EXPECT_EQ(get(local(server.link("/compress"))).error(), Error::UnsupportedCompressionMethod);
    EXPECT_EQ(get(local(server.link("/br"))).error(), Error::HttpContentEncodingUnsupported);
    EXPECT_EQ(get(local(server.link("/cut"))).error(), Error::HttpChunkTruncated);
    TransferProgress progress;
    Collect refusing;
    refusing.refuse_after = 10;
    EXPECT_EQ(get({}, local(server.link("/text")), 1 << 20, progress, refusing).error(), Error::WriteFailed);
}

TEST(WebRequests, TheLimitCountsDecodedBytesAnnouncedOrStreamed) {
    HttpTestServer server;
    const std::string body(70000, 'b');
    server.route("/announced", HttpReply::text(body));
    HttpReply chunked = HttpReply::text(body.substr(0, 30000));
    chunked.pieces.push_back(std::make_shared<const std::string>(body.substr(30000)));
    chunked.length = HttpReply::Length::chunked;
    server.route("/chunked", chunked);
    for (const char* path : {"/announced", "/chunked"}) {
        SCOPED_TRACE(path);
        auto whole = get(local(server.link(path)), body.size());
        ASSERT_TRUE(whole) << errorName(whole.error());
        EXPECT_EQ(*whole, body);
        TransferProgress progress;
        Collect into;
        EXPECT_EQ(get({}, local(server.link(path)), body.size() - 1, progress, into).error(), Error::StreamTooLong);
        // The piece that passed the limit was handed over, but is not counted as received.
        EXPECT_EQ(into.bytes.size(), body.size());
        EXPECT_LT(progress.received.load(), body.size());
    }
    const std::string zeros(4 << 20, '\0');
    for (auto coding : {HttpReply::Coding::gzip, HttpReply::Coding::deflate, HttpReply::Coding::zstd}) {
        SCOPED_TRACE(static_cast<int>(coding));
        HttpReply coded = HttpReply::text(zeros);
        coded.coding = coding;
        server.route("/coded", coded);
        TransferProgress progress;
        Collect into;
        auto decoded = get({}, local(server.link("/coded")), zeros.size(), progress, into);
        ASSERT_TRUE(decoded) << errorName(decoded.error());
        EXPECT_EQ(*decoded, zeros);
        EXPECT_EQ(progress.received.load(), zeros.size());
        // Far below the limit as sent, far above it decoded.
        EXPECT_EQ(get(local(server.link("/coded")), 65536).error(), Error::StreamTooLong);
    }
}

TEST(FetchToMemory, AnAnnouncedLengthOverTheLimitIsRefusedBeforeTheBody) {
    HttpTestServer server;
    server.route("/ten", HttpReply::text("0123456789"));
    HttpReply chunked = HttpReply::text("0123456789");
    chunked.length = HttpReply::Length::chunked;
    server.route("/unannounced", chunked);
    HttpReply coded = HttpReply::text(std::string(100, 'z'));
    coded.coding = HttpReply::Coding::gzip;
    server.route("/coded", coded);
    // Bytes that don't compress: gzip makes them longer, so the length announced is over a limit
    // that the decoded body meets.
    std::string noise(200, '\0');
    std::uint32_t x = 12345;
    for (char& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    HttpReply grown = HttpReply::text(noise);
    grown.coding = HttpReply::Coding::gzip;
    server.route("/grown", grown);
    server.route("/empty", HttpReply::text(""));

    TransferProgress progress;
    EXPECT_EQ(text(fetchToMemory({}, local(server.link("/ten")), 10, progress).value()), "0123456789");
    EXPECT_EQ(progress.announced.load(), 10u);
    TransferProgress refused;
    EXPECT_EQ(fetchToMemory({}, local(server.link("/ten")), 9, refused).error(), Error::StreamTooLong);
    EXPECT_EQ(refused.received.load(), 0u);
    EXPECT_EQ(refused.announced.load(), 0u);
    EXPECT_EQ(refused.steps.load(), 1u);  // the head alone
    TransferProgress streamed;
    EXPECT_EQ(fetchToMemory({}, local(server.link("/unannounced")), 9, streamed).error(), Error::StreamTooLong);
    // A coded body's announced length is not the decoded one: the limit applies while streaming.
    TransferProgress decoded;
    EXPECT_EQ(fetchToMemory({}, local(server.link("/coded")), 100, decoded).value().size(), 100u);
    EXPECT_EQ(decoded.announced.load(), 0u);
    TransferProgress grown_progress;
    EXPECT_EQ(text(fetchToMemory({}, local(server.link("/grown")), noise.size(), grown_progress).value()), noise);
    EXPECT_EQ(fetchToMemory({}, local(server.link("/grown")), noise.size() - 1, grown_progress).error(),
              Error::StreamTooLong);
    TransferProgress empty;
    EXPECT_TRUE(fetchToMemory({}, local(server.link("/empty")), 10, empty).value().empty());
}

TEST(WebRequests, AnInterruptEndsAPendingTransferWithCanceled) {
    HttpTestServer server;
    HttpReply slow = HttpReply::text("first");
    slow.pieces.push_back(std::make_shared<const std::string>("second"));
    slow.pause = std::chrono::milliseconds(3000);
    server.route("/slow", slow);
    std::atomic<bool> interrupt{false};
    WebIo io;
    io.interrupt = &interrupt;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        interrupt = true;
    });
    EXPECT_EQ(get(local(server.link("/slow")), 100, io).error(), Error::Canceled);
    stopper.join();
}

TEST(WebRequests, NoServerIsConnectionRefused) {
    std::uint16_t closed_port;
    {
        HttpTestServer gone;
        closed_port = gone.port();
    }
    EXPECT_EQ(get(local("http://127.0.0.1:" + std::to_string(closed_port) + "/")).error(), Error::ConnectionRefused);
}

class HttpsRequests : public ::testing::Test {
protected:
    HttpsRequests()
        : certificate(test_support::makeTestCertificate({"mods.example"})), server(certificate) {
        folder.write("ca.pem", certificate.certificate_pem);
        io.ca_file = folder / "ca.pem";
        io.resolve.push_back("mods.example:" + std::to_string(server.port()) + ":127.0.0.1");
    }
    test_support::TempFolder folder;
    test_support::TestCertificate certificate;
    HttpTestServer server;
    WebIo io;
};

TEST_F(HttpsRequests, HttpToAnotherComputerIsUpgradedToHttps) {
    server.route("/mods.json", HttpReply::text("over tls"));
    std::string link = server.link("/mods.json", "mods.example");
    link.replace(0, 5, "http");
    ASSERT_EQ(link.substr(0, 7), "http://");
    TransferProgress progress;
    DownloadRequest request;
    ASSERT_TRUE(prepareDownloadRequest(request, io, RequestOptions{link, {}, false}, progress));
    EXPECT_EQ(request.link(), server.link("/mods.json", "mods.example"));
    Collect into;
    EXPECT_EQ(streamResponseBody(request, into, 100, progress).value(), 8u);
    EXPECT_EQ(into.bytes, "over tls");
}

TEST_F(HttpsRequests, AnotherComputerNeverRedirectsToThisOne) {
    HttpTestServer plain;
    plain.route("/here", HttpReply::text("here"));
    server.route("/away", HttpReply::redirect(plain.link("/here")));
    EXPECT_EQ(get(RequestOptions{server.link("/away", "mods.example"), {}, true}, 100, io).error(),
              Error::LoopbackRefused);
    EXPECT_TRUE(plain.requests().empty());
}

TEST_F(HttpsRequests, AnUntrustedCertificateIsNotVerified) {
    server.route("/mods.json", HttpReply::text("over tls"));
    folder.write("other.pem", test_support::makeTestCertificate({"mods.example"}).certificate_pem);
    WebIo other = io;
    other.ca_file = folder / "other.pem";
    EXPECT_EQ(get(RequestOptions{server.link("/mods.json", "mods.example"), {}, false}, 100, other).error(),
              Error::TlsCertificateNotVerified);
    EXPECT_EQ(get(RequestOptions{server.link("/mods.json", "mods.example"), {}, false}, 100, io).value(), "over tls");
}

TEST(ClientErrors, EveryFailureTheCatalogueTellsApartHasItsName) {
    struct Case { int code; long os_errno; Error expected; };
    const Case cases[] = {
        {6, 0, Error::UnknownHostName},   {5, 0, Error::NameServerFailure},
        {7, ECONNREFUSED, Error::ConnectionRefused}, {7, ENETUNREACH, Error::NetworkUnreachable},
        {35, 0, Error::TlsAlert},         {60, 0, Error::TlsCertificateNotVerified},
        {77, 0, Error::CertificateBundleLoadFailure}, {42, 0, Error::Canceled},
        {28, 0, Error::ConnectionTimedOut}, {18, 0, Error::HttpChunkTruncated},
        {8, 0, Error::HttpHeadersInvalid}, {61, 0, Error::HttpContentEncodingUnsupported},
        {27, 0, Error::OutOfMemory},      {1, 0, Error::UnsupportedUriScheme},
        {9999, 0, Error::Unexpected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(curlError(c.code, c.os_errno), c.expected);
    }
}

}  // namespace
}  // namespace mods
