// The dispatcher and the command groups it hands records to. Each runner returns nothing or
// the error that ends the command; toolMain prints the error's name.
#pragma once
#include "core/result.h"
#include "tool/command_line.h"
#include "tool/context.h"

namespace tool {

Result<void> runCommand(const ToolCommand& command, const ToolContext& ctx);

Result<void> runCdCommand(const CdCommand& c, const ToolContext& ctx);
Result<void> runDreamcastCommand(const DreamcastCommand& c, const ToolContext& ctx);
Result<void> runFatCommand(const FatCommand& c, const ToolContext& ctx);
Result<void> runFntCommand(const FntCommand& c, const ToolContext& ctx);
Result<void> runSaveCommand(const SaveCommand& c, const ToolContext& ctx);
Result<void> runSpeechCommand(const SpeechCommand& c, const ToolContext& ctx);
Result<void> runSprCommand(const SprCommand& c, const ToolContext& ctx);
Result<void> runTcacheCommand(const TcacheCommand& c, const ToolContext& ctx);
Result<void> runTimCommand(const TimCommand& c, const ToolContext& ctx);
Result<void> runVarnMissionCommand(const VarnCommand& c, const ToolContext& ctx);
Result<void> runVarnModelCommand(const VarnCommand& c, const ToolContext& ctx);
Result<void> runFm8Command(const Fm8Command& c, const ToolContext& ctx);
Result<void> runHogCommand(const HogCommand& c, const ToolContext& ctx);
Result<void> listStatsTable(std::string_view table, const ToolContext& ctx);
// check, decompile, build, definitions and reference answer NotBuiltYet until the mission
// compiler arrives; the other dte commands are built.
Result<void> runDteCommand(const DteCommand& c, const ToolContext& ctx);

// Duskfleet's missions, executable, comms films, archives, textures and models (dkf_commands.cpp).
Result<void> runDkfCommand(const DkfCommand& c, const ToolContext& ctx);
// info, check, chunks, components, obj and gltf (shp_commands.cpp); from-obj and from-gltf
// build models for mods (model_builder.h, gltf_import.h).
Result<void> runShpCommand(const ShpCommand& c, const ToolContext& ctx);
// Without an output folder: varn ls; with one: varn extract (varn_archive.cpp).
Result<void> runVarnCommand(const ToolContext& ctx, std::string_view image, std::optional<std::string_view> out_dir);

}  // namespace tool
