# Writes a mission image as a C++ source that carries it as read-only data and gives it through
# startup::sandboxMission(). Run by the build:
#   cmake -DIMAGE=<mission .dte> -DOUT=<.cpp> -P embed_mission.cmake
# Every byte is an escape, so each escape ends where the next begins; the many zero bytes are
# written as the short octal one. The source is written beside its output and copied over it only
# when it differs, so an image that comes out the same rebuilds nothing that links it.
file(READ ${IMAGE} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR length "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" bytes "${hex}")
string(REPLACE "\\x00" "\\0" bytes "${bytes}")
file(WRITE ${OUT}.new "// Made by the build from the sandbox mission's source (src/startup/CMakeLists.txt).
#include \"startup/sandbox_mission.h\"

namespace startup {

namespace {
// The literal's own closing zero is one byte past the image.
constexpr unsigned char sandbox_image[${length} + 1] = \"${bytes}\";
}  // namespace

core::ByteSpan sandboxMission() { return core::ByteSpan(sandbox_image, ${length}); }

}  // namespace startup
")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUT}.new ${OUT} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${OUT}.new)
