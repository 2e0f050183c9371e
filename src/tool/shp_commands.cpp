// The shp command group: reads the input whole and hands it to the sub-command's job. The chunk
// listing and the components table live here; the other jobs have files of their own.
#include <fmt/format.h>

#include "formats/shp.h"
#include "tool/commands.h"
#include "tool/dte_listings.h"
#include "tool/io.h"
#include "tool/gltf_import.h"
#include "tool/listing.h"
#include "tool/model_builder.h"
#include "tool/mounted_models.h"
#include "tool/shp_gltf.h"
#include "tool/shp_tools.h"

namespace tool {
namespace {

constexpr std::size_t object_component_limit = 60;

Result<void> listShpComponents(std::string_view input_path, OutputWriter& out) {
    OBR_TRY(InputFolder folder, listInputFolder(input_path));
    const std::string_view name = pathBaseName(input_path);
    OBR_TRY(const formats::ShpModel* model, loadMountedModel(folder, name));
    if (!model) return Error::FileNotFound;
    if (!(model->header.flags() & 1)) {
        out.put("the model's header does not ask for components, so its objects list none\n");
        return out.status();
    }
    OBR_TRY(const std::vector<ModelComponent> components, collectModelComponents(*model, name, folder));
    out.put("index  part  class  link  armor  model                 name\n");
    for (std::size_t i = 0; i < components.size(); ++i) {
        const ModelComponent& c = components[i];
        out.print("{:>5}  {:>4}  {:>5}  {:>4}  {:>5}  {:<20}  {}\n", i, c.part_index, c.part->partClass(), c.part->u32(212),
                  c.part->hitPoints(), c.model_name, c.part->name());
    }
    if (components.size() > object_component_limit) {
        out.print("more than the {} an object can list: the engine stops with a fatal error\n", object_component_limit);
    }
    return out.status();
}

}  // namespace

Result<formats::ShpModel> readWholeShpModel(core::ByteSpan file) {
    OBR_TRY(formats::ShpModel model, formats::readShpModel(file));
    if (!formats::shpStreamIsWhole(file)) return Error::Truncated;
    return model;
}

Result<void> listShpChunks(core::ByteSpan file, OutputWriter& out) {
    auto le16 = [&](std::uint64_t at) { return static_cast<std::uint16_t>(file[at] | file[at + 1] << 8); };
    const std::uint64_t length = file.size();
    out.put("  offset   tag  record  count  name\n");
    std::uint64_t at = 0;
    while (length >= 6 && at <= length - 6 && le16(at) != formats::shp_end_kind) {
        const std::uint16_t kind = le16(at), size = le16(at + 2), count = le16(at + 4);
        const std::string_view name = formats::shpChunkKindName(kind);
        out.print("{:08x}  {:04x} {:>7} {:>6}  {}\n", at, kind, size, count, name.empty() ? fmt::format("{}", kind) : std::string(name));
        at += 6 + std::uint64_t{size} * count;
        if (at >= length || length - at <= 1) break;
    }
    const std::uint64_t clamped = std::min(at, length);
    if (length - clamped >= 2 && le16(clamped) == formats::shp_end_kind) {
        out.print("{:08x}  ffff                 end\n", clamped);
    } else if (at <= length) {
        out.print("{:08x}  the file ends with no terminator\n", length);
    } else {
        out.print("{:08x}  the file ends {} bytes short of the last chunk's records, with no terminator\n", length, at - length);
    }
    return out.status();
}

Result<void> runShpCommand(const ShpCommand& c, const ToolContext& ctx) {
    using Sub = ShpCommand::Sub;
    const std::string input(c.sub == Sub::from_obj || c.sub == Sub::from_gltf ? c.input : c.model);
    OBR_TRY(const core::Bytes file, readInputFile(input));
    switch (c.sub) {
    case Sub::info: {
        OBR_TRY(const formats::ShpModel model, readWholeShpModel(file));
        return printShpInfo(model, ctx.out);
    }
    case Sub::check: return checkShpModel(file, ctx.out);
    case Sub::chunks: return listShpChunks(file, ctx.out);
    case Sub::components: return listShpComponents(input, ctx.out);
    case Sub::obj: {
        OBR_TRY(const formats::ShpModel model, readWholeShpModel(file));
        return exportShpObj(model, c.out, c.lod, c.model_space, ctx);
    }
    case Sub::gltf: {
        OBR_TRY(const formats::ShpModel model, readWholeShpModel(file));
        return writeShpGltf(model, c.out, c.lod, c.textures, ctx);
    }
    case Sub::from_obj: {
        OBR_TRY(const ModelSource source, readObjModel(core::asText(file)));
        OBR_TRY(const formats::ShpModel model, buildShpModel(source, c.build));
        return writeShpFile(model, c.out, ctx);
    }
    case Sub::from_gltf: return buildShpModelFromGltf(ctx, input, file, c.out, c.build, c.scale);
    }
    return {};
}

}  // namespace tool
