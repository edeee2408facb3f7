# Fixture shards of the overlay tests, built as the outside toolchain builds
# shards: `-z defs` proves a shard needs no runtime symbol, since everything it
# uses comes through the callback table. One source, variants by definitions.
set(shard_out ${CMAKE_BINARY_DIR}/overlay-shards)
set(shard_src ${CMAKE_CURRENT_LIST_DIR}/shard.c)
set(shard_variants
  "good"
  "abi33:-DSHARD_ABI=33"
  "abi35:-DSHARD_ABI=35"
  "noabi:-DSHARD_NO_ABI"
  "noflush:-DSHARD_NO_FLUSH"
  "pair:-DSHARD_PAIR_ID=0x1122334455667788ull"
  "kseg1:-DSHARD_ENTRY=A0100000"
  "noinit:-DSHARD_NO_INIT"
  "extra:-DSHARD_EXTRA"
  "multi:-DSHARD_MULTI"
  "mul5:-DSHARD_MUL=5u"
  "low:-DSHARD_ENTRY=80010000"
  "wronghi:-DSHARD_FETCHES -DSHARD_CHARGE_CYCLES=4 -DSHARD_BATCH_CYCLES=0 -DSHARD_WRONG_HI"
  "badentry:-DSHARD_BAD_ENTRY"
  "same:-DSHARD_FETCHES -DSHARD_CHARGE_CYCLES=4 -DSHARD_BATCH_CYCLES=0")
set(shard_files)
foreach(v ${shard_variants})
  string(REPLACE ":" ";" parts "${v}")
  list(GET parts 0 name)
  list(LENGTH parts n)
  set(defs)
  if(n GREATER 1)
    list(GET parts 1 defs)
    separate_arguments(defs UNIX_COMMAND "${defs}")
  endif()
  set(out ${shard_out}/shard_${name}.so)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${shard_out}
    COMMAND ${CMAKE_CXX_COMPILER} -x c++ -std=c++20 -shared -fPIC -O2 -fvisibility=hidden -Wall -Wextra -Werror
            -Wl,-z,defs,-z,now -I${PROJECT_SOURCE_DIR} ${defs} -o ${out} ${shard_src}
    DEPENDS ${shard_src} ${PROJECT_SOURCE_DIR}/runtime/include/psx_overlay_abi.h
            ${PROJECT_SOURCE_DIR}/runtime/include/cpu_state.h
    COMMENT "Fixture shard ${name}"
    VERBATIM)
  list(APPEND shard_files ${out})
endforeach()
add_custom_target(overlay_shards DEPENDS ${shard_files})
if(TARGET test_overlay)
  add_dependencies(test_overlay overlay_shards)
  target_compile_definitions(test_overlay PRIVATE KELVANE_SHARD_DIR="${shard_out}")
endif()
