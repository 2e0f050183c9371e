#include "tool/dte_source.h"

#include "tool/context.h"

namespace tool {

void writeSourcePosition(OutputWriter& out, SourcePosition position) {
    out.print("{}:{}", std::uint64_t{position.line} + 1, std::uint64_t{position.column} + 1);
}

void writeSourceError(OutputWriter& out, const SourceError& error) {
    writeSourcePosition(out, error.position);
    out.put(": ");
    out.put(error.message);
}

void writeSourceErrorLine(OutputWriter& out, std::string_view path, const SourceError& error) {
    out.put(path);
    out.put(":");
    writeSourceError(out, error);
    out.put("\n");
}

void writeSourceAt(OutputWriter& out, SourcePosition position, std::string_view construct) {
    out.put("source, at ");
    writeSourcePosition(out, position);
    out.put(": ");
    out.put(construct);
    out.put(", which mission source doesn't use\n");
}

}  // namespace tool
