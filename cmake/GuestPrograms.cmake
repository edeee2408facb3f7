# Guest programs: tests/guest/*.S -> <build>/guest/<name>.exe (PS-X EXE). Built in
# every configuration: the tests run them and scripts/run.sh runs the demo.
find_program(MIPS_AS mipsel-linux-gnu-as REQUIRED)
find_program(MIPS_LD mipsel-linux-gnu-ld REQUIRED)
find_program(MIPS_OBJCOPY mipsel-linux-gnu-objcopy REQUIRED)
set(KELVANE_GUEST_DIR ${CMAKE_BINARY_DIR}/guest)
file(MAKE_DIRECTORY ${KELVANE_GUEST_DIR})
file(GLOB guest_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/guest/*.S)
# Every program rebuilds when a shared include changes.
file(GLOB guest_includes CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/guest/*.inc)
set(guest_exes)
foreach(src ${guest_srcs})
  get_filename_component(name ${src} NAME_WE)
  set(base ${KELVANE_GUEST_DIR}/${name})
  add_custom_command(
    OUTPUT ${base}.exe
    COMMAND ${MIPS_AS} -EL -march=r3000 -mabi=32 -mno-shared -I ${PROJECT_SOURCE_DIR}/tests/guest -o ${base}.o ${src}
    COMMAND ${MIPS_LD} -EL -T ${PROJECT_SOURCE_DIR}/tests/guest/guest.ld -o ${base}.elf ${base}.o
    COMMAND ${MIPS_OBJCOPY} -O binary ${base}.elf ${base}.bin
    COMMAND $<TARGET_FILE:mkpsxexe> ${base}.elf ${base}.bin ${base}.exe
    DEPENDS ${src} ${PROJECT_SOURCE_DIR}/tests/guest/guest.ld ${guest_includes} mkpsxexe
    COMMENT "Guest program ${name}.exe")
  list(APPEND guest_exes ${base}.exe)
endforeach()
add_custom_target(guest_programs ALL DEPENDS ${guest_exes})
