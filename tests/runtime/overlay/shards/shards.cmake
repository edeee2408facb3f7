# Fixture shards of the overlay tests, built as the outside toolchain builds
# shards: everything a shard uses comes through the callback table. One
# source, variants by definitions.
include(${CMAKE_CURRENT_LIST_DIR}/../fixture_libraries.cmake)
set(shard_out ${CMAKE_BINARY_DIR}/overlay-shards)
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
kelvane_fixture_libraries(overlay_shards ${shard_out} shard ${CMAKE_CURRENT_LIST_DIR}/shard.c "${shard_variants}"
  ${PROJECT_SOURCE_DIR}/runtime/include/psx_overlay_abi.h
  ${PROJECT_SOURCE_DIR}/runtime/include/cpu_state.h)
if(TARGET test_runtime_overlay)
  add_dependencies(test_runtime_overlay overlay_shards)
  target_compile_definitions(test_runtime_overlay PRIVATE KELVANE_SHARD_DIR="${shard_out}")
endif()
