// A mod's download path at full speed: 64 MiB from the loopback server through the body stream and
// the download's own hashing file writer into a file, against SHA-256 of the same bytes in
// memory. Aim: within 1.5 times the in-memory hashing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "mods/catalogue/mod_install.h"
#include "mods/catalogue/web_request.h"
#include "support/http_test_server.h"
#include "support/temp_folder.h"

namespace {

constexpr std::size_t body_size = 64u << 20;

std::shared_ptr<const std::string> body() {
    static const auto bytes = [] {
        auto made = std::make_shared<std::string>(body_size, '\0');
        std::uint32_t x = 2463534242u;
        for (char& c : *made) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            c = static_cast<char>(x);
        }
        return std::shared_ptr<const std::string>(std::move(made));
    }();
    return bytes;
}

void DownloadToHashedFile(benchmark::State& state) {
    test_support::HttpTestServer server;
    test_support::HttpReply reply;
    reply.pieces.push_back(body());
    server.route("/mod.hog", reply);
    test_support::TempFolder folder;
    const int folder_handle = open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const mods::RequestOptions options{server.link("/mod.hog"), {}, true};
    for (auto _ : state) {
        // A download makes its file anew; emptying last round's 64 MiB would be timed instead.
        state.PauseTiming();
        unlinkat(folder_handle, "mod.hog.part", 0);
        state.ResumeTiming();
        mods::TransferProgress progress;
        mods::DownloadRequest request;
        if (!mods::prepareDownloadRequest(request, {}, options, progress)) state.SkipWithError("no answer");
        auto writer = mods::HashingFileWriter::create(folder_handle, "mod.hog.part");
        if (!writer) {
            state.SkipWithError("no file");
            break;
        }
        mods::HashingBodySink sink(**writer);
        auto written = mods::streamResponseBody(request, sink, body_size, progress);
        if (!written || *written != body_size || !(*writer)->finish()) state.SkipWithError("short body");
        benchmark::DoNotOptimize((*writer)->digest());
    }
    close(folder_handle);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body_size));
}
BENCHMARK(DownloadToHashedFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void HashInMemory(benchmark::State& state) {
    const auto bytes = body();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    for (auto _ : state) {
        EVP_Digest(bytes->data(), bytes->size(), digest, &length, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body_size));
}
BENCHMARK(HashInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
