# kelvane_fixture_libraries(<target> <out-dir> <prefix> <source> <variants> <depends...>):
# shared libraries built from one source as the outside toolchain builds them,
# one per variant "name[:definitions]", at <out-dir>/<prefix>_<name>.so; `-z defs`
# proves a library needs no runtime symbol. <target> builds them all.
function(kelvane_fixture_libraries target out_dir prefix src variants)
  set(files)
  foreach(v ${variants})
    string(REPLACE ":" ";" parts "${v}")
    list(GET parts 0 name)
    list(LENGTH parts n)
    set(defs)
    if(n GREATER 1)
      list(GET parts 1 defs)
      separate_arguments(defs UNIX_COMMAND "${defs}")
    endif()
    set(out ${out_dir}/${prefix}_${name}.so)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
      COMMAND ${CMAKE_CXX_COMPILER} -x c++ -std=c++20 -shared -fPIC -O2 -fvisibility=hidden -Wall -Wextra -Werror
              -Wl,-z,defs,-z,now -I${PROJECT_SOURCE_DIR} ${defs} -o ${out} ${src}
      DEPENDS ${src} ${ARGN}
      COMMENT "Fixture library ${prefix}_${name}"
      VERBATIM)
    list(APPEND files ${out})
  endforeach()
  add_custom_target(${target} DEPENDS ${files})
endfunction()
