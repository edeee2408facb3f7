# Fixture BIOS modules of the overlay tests, built as the outside toolchain
# builds modules: everything a module uses comes through the two records. One
# source, variants by definitions.
include(${CMAKE_CURRENT_LIST_DIR}/../fixture_libraries.cmake)
set(bios_module_out ${CMAKE_BINARY_DIR}/bios-modules)
set(bios_module_variants
  "good"
  "abi3:-DMODULE_ABI=3"
  "hash:-DMODULE_HASH=0x12345678u"
  "refuses:-DMODULE_INIT_REFUSES"
  "incomplete:-DMODULE_NO_DISPATCH_CALL"
  "noexport:-DMODULE_NO_BACKEND_EXPORT"
  "noname:-DMODULE_NO_NAME"
  "scph5500:-DMODULE_SCPH5500")
kelvane_fixture_libraries(bios_modules ${bios_module_out} bios_module ${CMAKE_CURRENT_LIST_DIR}/bios_module.c
  "${bios_module_variants}"
  ${PROJECT_SOURCE_DIR}/runtime/include/psx_bios_module_abi.h
  ${PROJECT_SOURCE_DIR}/runtime/include/psx_overlay_abi.h
  ${PROJECT_SOURCE_DIR}/runtime/include/psx_dispatch_tables.h
  ${PROJECT_SOURCE_DIR}/runtime/include/cpu_state.h)
foreach(t test_runtime_overlay test_frontend)
  if(TARGET ${t})
    add_dependencies(${t} bios_modules)
    target_compile_definitions(${t} PRIVATE KELVANE_BIOS_MODULE_DIR="${bios_module_out}")
  endif()
endforeach()
