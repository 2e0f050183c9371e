// qvtool's entry: parses the command line, runs one command and turns its outcome into the
// exit status (0 success, 1 failure, 2 usage error) and at most one line on standard error.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace tool {

class OutputWriter;

// `words` are the arguments after the program's name. The writers stand for standard output
// and standard error; `colour` asks for a coloured error line.
std::uint8_t toolMain(std::span<const std::string_view> words, OutputWriter& out, OutputWriter& err, bool colour);

// The process's own entry: builds the writers on descriptors 1 and 2.
int toolProcessMain(int argc, char** argv);

}  // namespace tool
