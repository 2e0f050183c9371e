// The shp command group's jobs: describing, checking, listing and exporting SHP models.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/bytes.h"
#include "core/result.h"

namespace formats {
struct ShpModel;
}

namespace tool {

class OutputWriter;
struct ToolContext;

// readShpModel, and Truncated for a stream cut before its end marker: what the description and
// the exports would read of the missing records is zeros the file never held.
Result<formats::ShpModel> readWholeShpModel(core::ByteSpan file);

// The header, sizes and every part of a model as plain text; WriteFailed when the output fails.
Result<void> printShpInfo(const formats::ShpModel& model, OutputWriter& out);

// The raw chunk stream, chunk by chunk; short and unterminated files are described, not refused.
Result<void> listShpChunks(core::ByteSpan file, OutputWriter& out);

// Validates the model's indices, axes and parents, classes each part's stored bounds, and
// rewrites the model in memory to compare it with the file: ModelInconsistent when problems were
// found, Differs when the rewrite differs, or the reader's and the writer's errors.
Result<void> checkShpModel(core::ByteSpan file, OutputWriter& out);

// "ok: <n> <noun>, <n> <noun>, <n> <noun>", each noun singular for a count of exactly 1.
struct CountedNoun {
    std::uint64_t count = 0;
    std::string_view singular, plural;
};
void writeCheckTotals(OutputWriter& out, CountedNoun a, CountedNoun b, CountedNoun c);
void writeRewriteDifference(OutputWriter& out, std::uint64_t offset);
// "wrote <path>: <n> <noun>, <m> <noun>".
void writeFileReport(OutputWriter& out, std::string_view path, CountedNoun a, CountedNoun b);

// Writes the model to `path` whole or not at all (an earlier file stays when writing fails) and
// reports its parts and the faces of their first levels of detail. For the model builders.
Result<void> writeShpFile(const formats::ShpModel& model, std::string_view path, const ToolContext& ctx);

// One level of detail of every part as Wavefront OBJ, written whole to `out_path`, righted to
// Y up unless `model_space`; reports the parts and triangles written.
Result<void> exportShpObj(const formats::ShpModel& model, std::string_view out_path, std::uint32_t lod, bool model_space,
                          const ToolContext& ctx);

}  // namespace tool
