# kelvane_object_library(<folder> <out-var>): an OBJECT library of every .cpp/.c in
# <folder> (recursively). Sets <out-var> to the target name, or empty when the
# folder holds no sources yet.
function(kelvane_object_library dir out)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.c)
  # The program's entry point belongs to its executable only.
  list(FILTER srcs EXCLUDE REGEX "/frontend/main\\.cpp$")
  # SDL's forwarding definitions are a library of their own (kelvane_sdl).
  list(FILTER srcs EXCLUDE REGEX "/runtime/host/sdl/")
  if(NOT srcs)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  string(REPLACE "/" "_" name "kv_${dir}")
  add_library(${name} OBJECT ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE PkgConfig::LZMA PkgConfig::FLAC PkgConfig::ZSTD kelvane_sdl ZLIB::ZLIB fmt::fmt)
  set(${out} ${name} PARENT_SCOPE)
endfunction()
