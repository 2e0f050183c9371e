// Positions in mission source and the errors found there, as every mission command writes them:
// held 0-based, written 1-based as "<line>:<column>".
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tool {

class OutputWriter;

struct SourcePosition {
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

struct SourceError {
    std::string message;
    SourcePosition position;
};

void writeSourcePosition(OutputWriter& out, SourcePosition position);
// The position, ": " and the message as stored.
void writeSourceError(OutputWriter& out, const SourceError& error);
// The path unchanged, ":", the error and a newline.
void writeSourceErrorLine(OutputWriter& out, std::string_view path, const SourceError& error);
// One line of the round-trip check about a construct the decompiled source holds and mission
// source rejects: "source, at <line>:<column>: <construct>, which mission source doesn't use".
void writeSourceAt(OutputWriter& out, SourcePosition position, std::string_view construct);

}  // namespace tool
