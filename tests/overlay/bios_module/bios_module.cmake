# Fixture BIOS modules of the overlay tests, built as the outside toolchain
# builds modules: `-z defs` proves a module needs no runtime symbol, since all
# it uses comes through the two records. One source, variants by definitions.
set(bios_module_out ${CMAKE_BINARY_DIR}/bios-modules)
set(bios_module_src ${CMAKE_CURRENT_LIST_DIR}/bios_module.c)
set(bios_module_variants
  "good"
  "abi3:-DMODULE_ABI=3"
  "hash:-DMODULE_HASH=0x12345678u"
  "refuses:-DMODULE_INIT_REFUSES"
  "incomplete:-DMODULE_NO_DISPATCH_CALL"
  "noexport:-DMODULE_NO_BACKEND_EXPORT"
  "noname:-DMODULE_NO_NAME"
  "scph5500:-DMODULE_SCPH5500")
set(bios_module_files)
foreach(v ${bios_module_variants})
  string(REPLACE ":" ";" parts "${v}")
  list(GET parts 0 name)
  list(LENGTH parts n)
  set(defs)
  if(n GREATER 1)
    list(GET parts 1 defs)
    separate_arguments(defs UNIX_COMMAND "${defs}")
  endif()
  set(out ${bios_module_out}/bios_module_${name}.so)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bios_module_out}
    COMMAND ${CMAKE_CXX_COMPILER} -x c++ -std=c++20 -shared -fPIC -O2 -fvisibility=hidden -Wall -Wextra -Werror
            -Wl,-z,defs,-z,now -I${PROJECT_SOURCE_DIR} ${defs} -o ${out} ${bios_module_src}
    DEPENDS ${bios_module_src} ${PROJECT_SOURCE_DIR}/runtime/include/psx_bios_module_abi.h
            ${PROJECT_SOURCE_DIR}/runtime/include/psx_overlay_abi.h
            ${PROJECT_SOURCE_DIR}/runtime/include/psx_dispatch_tables.h
            ${PROJECT_SOURCE_DIR}/runtime/include/cpu_state.h
    COMMENT "Fixture BIOS module ${name}"
    VERBATIM)
  list(APPEND bios_module_files ${out})
endforeach()
add_custom_target(bios_modules DEPENDS ${bios_module_files})
foreach(t test_overlay test_frontend)
  if(TARGET ${t})
    add_dependencies(${t} bios_modules)
    target_compile_definitions(${t} PRIVATE KELVANE_BIOS_MODULE_DIR="${bios_module_out}")
  endif()
endforeach()
