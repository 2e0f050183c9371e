// Writing a model the tool made to an SHP file, whole or not at all, with its one-line report.
#include "core/file_io.h"
#include "formats/shp.h"
#include "formats/shp_write.h"
#include "tool/context.h"
#include "tool/shp_tools.h"

namespace tool {
namespace {

class FileSink final : public formats::ShpSink {
public:
    explicit FileSink(core::AtomicFile& file) : file_(file) {}
    Result<void> write(core::ByteSpan bytes) override { return file_.write(bytes); }

private:
    core::AtomicFile& file_;
};

}  // namespace

Result<void> writeShpFile(const formats::ShpModel& model, std::string_view path, const ToolContext& ctx) {
    OBR_TRY(core::AtomicFile file, core::AtomicFile::create(path));
    FileSink sink(file);
    OBR_TRY_VOID(formats::writeShpModel(model, sink));
    OBR_TRY_VOID(file.commit());
    std::uint64_t faces = 0;
    for (const formats::ModelPart& part : model.parts) {
        if (!part.lods.empty()) faces += part.lods[0].faces.size();
    }
    writeFileReport(ctx.out, path, {model.parts.size(), "part", "parts"}, {faces, "face", "faces"});
    return ctx.out.status();
}

}  // namespace tool
