# How the areas find the Debian packages they link. Each area asks for what it links, where it
# links it; a missing package stops the configure step with the Debian package to install
# (scripts/setup installs them all, from scripts/packages.txt).
find_package(PkgConfig REQUIRED)

# obr_find_package(<package> <debian package> [find_package arguments...]): find_package, or a
# configure error naming the Debian package.
macro(obr_find_package package debian)
  if(NOT ${package}_FOUND)
    find_package(${package} QUIET ${ARGN})
    if(NOT ${package}_FOUND)
      message(FATAL_ERROR "${package} was not found: install the Debian package ${debian} (scripts/setup does)")
    endif()
  endif()
endmacro()

# obr_pkg(<name> <pkg-config module> <debian package>): the imported target PkgConfig::<name>, or
# a configure error naming the Debian package. Asking again for a target already made is fine.
function(obr_pkg name module debian)
  if(TARGET PkgConfig::${name})
    return()
  endif()
  pkg_check_modules(${name} QUIET IMPORTED_TARGET GLOBAL ${module})
  if(NOT ${name}_FOUND)
    message(FATAL_ERROR "${module} was not found: install the Debian package ${debian} (scripts/setup does)")
  endif()
endfunction()

# The ground floor's own: every area links these through obr_core.
obr_find_package(Threads libc6-dev)
obr_find_package(fmt libfmt-dev)
