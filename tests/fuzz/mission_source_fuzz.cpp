// Reads any bytes as mission source: the parse, the walk to the flat tree, every node decoded,
// and the compiler's front end (declarations and object numbers).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tool/mission_compile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Result<tool::MissionTree> tree = tool::parseMissionText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!tree) return 0;
    for (std::uint32_t i = 0; i < tree->nodes.size(); ++i) (void)tool::astNode(*tree, i);
    tool::SourceError error;
    (void)tool::buildMission(*tree, error, [](tool::CompileContext&) -> Result<core::Bytes> { return core::Bytes{}; });
    return 0;
}
