// A mod's download path at full speed: 64 MiB from the loopback server through the body stream and
// a writer that hashes with SHA-256 as it writes the file, against SHA-256 of the same bytes in
// memory. Aim: within 1.5 times the in-memory hashing.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <string>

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

class HashingFileWriter final : public mods::BodyWriter {
public:
    explicit HashingFileWriter(const std::string& path) : file_(std::fopen(path.c_str(), "wb")), hash_(EVP_MD_CTX_new()) {
        EVP_DigestInit_ex(hash_, EVP_sha256(), nullptr);
    }
    ~HashingFileWriter() {
        std::fclose(file_);
        EVP_MD_CTX_free(hash_);
    }
    bool write(std::span<const std::uint8_t> piece) override {
        return EVP_DigestUpdate(hash_, piece.data(), piece.size()) == 1 &&
               std::fwrite(piece.data(), 1, piece.size(), file_) == piece.size();
    }

private:
    std::FILE* file_;
    EVP_MD_CTX* hash_;
};

void DownloadToHashedFile(benchmark::State& state) {
    test_support::HttpTestServer server;
    test_support::HttpReply reply;
    reply.pieces.push_back(body());
    server.route("/mod.hog", reply);
    test_support::TempFolder folder;
    const mods::RequestOptions options{server.link("/mod.hog"), {}, true};
    for (auto _ : state) {
        mods::TransferProgress progress;
        mods::DownloadRequest request;
        if (!mods::prepareDownloadRequest(request, {}, options, progress)) state.SkipWithError("no answer");
        HashingFileWriter writer(folder / "mod.hog.part");
        auto written = mods::streamResponseBody(request, writer, body_size, progress);
        if (!written || *written != body_size) state.SkipWithError("short body");
    }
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
