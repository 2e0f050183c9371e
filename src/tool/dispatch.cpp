// The only place where the tool's command groups meet: each group is one handler.
#include <variant>

#include "tool/commands.h"

namespace tool {
namespace {

struct Dispatch {
    const ToolContext& ctx;
    Result<void> operator()(const DkfCommand& c) const { return runDkfCommand(c, ctx); }
    Result<void> operator()(const CdCommand& c) const { return runCdCommand(c, ctx); }
    Result<void> operator()(const DreamcastCommand& c) const { return runDreamcastCommand(c, ctx); }
    Result<void> operator()(const DteCommand& c) const { return runDteCommand(c, ctx); }
    Result<void> operator()(const FatCommand& c) const { return runFatCommand(c, ctx); }
    Result<void> operator()(const Fm8Command& c) const { return runFm8Command(c, ctx); }
    Result<void> operator()(const FntCommand& c) const { return runFntCommand(c, ctx); }
    Result<void> operator()(const HogCommand& c) const { return runHogCommand(c, ctx); }
    Result<void> operator()(const SaveCommand& c) const { return runSaveCommand(c, ctx); }
    Result<void> operator()(const ShpCommand& c) const { return runShpCommand(c, ctx); }
    Result<void> operator()(const SpeechCommand& c) const { return runSpeechCommand(c, ctx); }
    Result<void> operator()(const SprCommand& c) const { return runSprCommand(c, ctx); }
    Result<void> operator()(const StatsCommand& c) const { return listStatsTable(c.table, ctx); }
    Result<void> operator()(const TcacheCommand& c) const { return runTcacheCommand(c, ctx); }
    Result<void> operator()(const TimCommand& c) const { return runTimCommand(c, ctx); }
    Result<void> operator()(const VarnCommand& c) const {
        switch (c.sub) {
        case VarnCommand::Sub::ls: return runVarnCommand(ctx, c.image, std::nullopt);
        case VarnCommand::Sub::extract: return runVarnCommand(ctx, c.image, c.out_dir);
        case VarnCommand::Sub::chunks:
        case VarnCommand::Sub::textures: return runVarnModelCommand(c, ctx);
        default: return runVarnMissionCommand(c, ctx);
        }
    }
    Result<void> operator()(const HelpCommand&) const {
        ctx.out.put(usageText());
        return ctx.out.status();
    }
    Result<void> operator()(const VersionCommand&) const {
        ctx.out.put(versionLine());
        ctx.out.put("\n");
        return ctx.out.status();
    }
};

}  // namespace

Result<void> runCommand(const ToolCommand& command, const ToolContext& ctx) { return std::visit(Dispatch{ctx}, command); }

}  // namespace tool
