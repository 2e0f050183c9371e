// Writing a 50,000-face SHP model against reading it (the writer should stay within 1.5 times
// the reader), and the glTF export of the same model in MB/s of document and buffer.
#include <benchmark/benchmark.h>

#include <cstring>

#include "formats/shp.h"
#include "formats/shp_write.h"
#include "tool/gltf_document.h"
#include "tool/shp_gltf.h"

namespace {

template <typename Record>
void put(Record& r, std::size_t at, float v) { std::memcpy(r.bytes.data() + at, &v, 4); }
template <typename Record>
void putWord(Record& r, std::size_t at, std::uint32_t v) { std::memcpy(r.bytes.data() + at, &v, 4); }

formats::ShpModel bigModel() {
    formats::ShpModel m;
    for (std::uint16_t k = 0; k < formats::shp_known_kinds; ++k) {
        if (k != 5) m.record_sizes[k] = static_cast<std::uint16_t>(formats::shpRecordSize(k));
    }
    constexpr std::uint32_t parts = 10, faces = 5000, vertices = faces + 2;
    for (std::uint32_t p = 0; p < parts; ++p) {
        formats::ModelPart part;
        std::memcpy(part.record.bytes.data(), "part", 4);
        putWord(part.record, 148, static_cast<std::uint32_t>(-1));
        part.lods.resize(1);
        formats::ModelLod& lod = part.lods[0];
        lod.vertices.resize(vertices);
        for (std::uint32_t v = 0; v < vertices; ++v) {
            put(lod.vertices[v], 0, static_cast<float>(v % 97)), put(lod.vertices[v], 4, static_cast<float>(v % 89));
            put(lod.vertices[v], 8, static_cast<float>(v)), put(lod.vertices[v], 20, 1);
        }
        lod.faces.resize(faces);
        for (std::uint32_t f = 0; f < faces; ++f) {
            putWord(lod.faces[f], 0, f % 4);
            putWord(lod.faces[f], 12, f), putWord(lod.faces[f], 16, f + 1), putWord(lod.faces[f], 20, f + 2);
        }
        lod.materials.resize(4);
        for (std::size_t i = 0; i < 4; ++i) lod.materials[i].bytes[0] = static_cast<std::uint8_t>('a' + i);
        m.parts.push_back(std::move(part));
    }
    return m;
}

core::Bytes bigFile() {
    formats::ShpMemorySink sink;
    (void)formats::writeShpModel(bigModel(), sink);
    return sink.bytes;
}

void readShp(benchmark::State& state) {
    const core::Bytes file = bigFile();
    for (auto _ : state) benchmark::DoNotOptimize(formats::readShpModel(file));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(readShp);

void writeShp(benchmark::State& state) {
    const formats::ShpModel model = bigModel();
    std::size_t size = 0;
    // One buffer for every run, as the reader's allocations come back from the heap: on some
    // machines fresh pages of a multi-megabyte buffer cost more than the writing.
    formats::ShpMemorySink sink;
    for (auto _ : state) {
        sink.bytes.clear();
        (void)formats::writeShpModel(model, sink);
        size = sink.bytes.size();
        benchmark::DoNotOptimize(sink.bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(writeShp);

void exportGltf(benchmark::State& state) {
    const formats::ShpModel model = bigModel();
    std::size_t size = 0;
    for (auto _ : state) {
        auto doc = tool::buildShpGltf(model, 0, "m.bin");
        const std::string json = tool::writeGltfDocument(*doc);
        size = json.size() + doc->buffer.size();
        benchmark::DoNotOptimize(json.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(exportGltf);

}  // namespace
BENCHMARK_MAIN();
