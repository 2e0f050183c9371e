// The usage page that `obrynth --help` writes: laid out from the option table and a few fixed
// texts, lines of at most 80 columns, each ending in a newline.
#pragma once
#include <string>

namespace startup {

std::string usagePage();

}  // namespace startup
