# Checks that libraries depend only downward: each folder may include headers only from the
# folders listed for it. Run by CTest as `cmake -DOBR_SOURCE_DIR=<root> -P layering.cmake`.
#   core ← formats ← mods ← startup; platform, shader_compiler and luau stand on core alone;
#   scripting stands on core, formats, mods and luau; the mods' catalogue (src/mods/catalogue)
#   stands on core, formats and mods, and the rest of mods doesn't include it;
#   nothing but start-up and its tests includes a start-up header.
cmake_minimum_required(VERSION 3.25)
set(allowed_core core)
set(allowed_formats core formats)
set(allowed_mods core formats mods)
set(allowed_catalogue core formats mods catalogue)
set(allowed_luau core luau)
set(allowed_platform core platform)
set(allowed_shader_compiler core shader_compiler)
set(allowed_scripting core formats mods luau scripting)
set(floors core formats mods catalogue luau platform shader_compiler scripting)

file(GLOB_RECURSE sources RELATIVE ${OBR_SOURCE_DIR}
     ${OBR_SOURCE_DIR}/src/*.h ${OBR_SOURCE_DIR}/src/*.cpp
     ${OBR_SOURCE_DIR}/shader_compiler/*.h ${OBR_SOURCE_DIR}/shader_compiler/*.cpp
     ${OBR_SOURCE_DIR}/bench/*.h ${OBR_SOURCE_DIR}/bench/*.cpp
     ${OBR_SOURCE_DIR}/tests/*.h ${OBR_SOURCE_DIR}/tests/*.cpp)
set(faults "")
foreach(source IN LISTS sources)
  # The folder a source belongs to: src/<area>/..., shader_compiler/ or bench/; a test's is the
  # test's folder (tests/<area>), which only start-up's tests share with start-up.
  string(REGEX REPLACE "^src/mods/catalogue/.*" "catalogue" area "${source}")
  string(REGEX REPLACE "^src/([^/]+)/.*" "\\1" area "${area}")
  string(REGEX REPLACE "^tests/([^/]+)/.*" "tests/\\1" area "${area}")
  string(REGEX REPLACE "^(shader_compiler|bench)/.*" "\\1" area "${area}")
  file(STRINGS ${OBR_SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"mods/catalogue/.*" "catalogue" target "${line}")
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z_]+)/.*" "\\1" target "${target}")
    if(area IN_LIST floors)
      if(NOT target IN_LIST allowed_${area})
        string(APPEND faults "  ${source}: ${line} (${area} may include only: ${allowed_${area}})\n")
      endif()
    elseif(target STREQUAL "startup" AND NOT area MATCHES "^(tests/)?startup$")
      string(APPEND faults "  ${source}: ${line} (only start-up includes start-up headers)\n")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "includes that run up the floors:\n${faults}")
endif()
