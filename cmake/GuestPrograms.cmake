# Guest programs: tests/guest/*.S and tests/guest/c/*.c -> <build>/guest/<name>.exe
# (PS-X EXE). Built in every configuration: the tests run them and scripts/run.sh
# runs the demo.
find_program(MIPS_AS mipsel-linux-gnu-as REQUIRED)
find_program(MIPS_LD mipsel-linux-gnu-ld REQUIRED)
find_program(MIPS_OBJCOPY mipsel-linux-gnu-objcopy REQUIRED)
set(KELVANE_GUEST_DIR ${CMAKE_BINARY_DIR}/guest)
file(MAKE_DIRECTORY ${KELVANE_GUEST_DIR})
file(GLOB guest_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/guest/*.S)
# Every program rebuilds when a shared include changes.
file(GLOB guest_includes CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/guest/*.inc)
# Programs whose header gives 0 as the stack base, as SDK-built ones do: the
# loader hands over a stack of its own.
set(guest_zero_stack exe_stack_zero)
set(guest_exes)
foreach(src ${guest_srcs})
  get_filename_component(name ${src} NAME_WE)
  set(base ${KELVANE_GUEST_DIR}/${name})
  set(stack)
  if(name IN_LIST guest_zero_stack)
    set(stack 0)
  endif()
  add_custom_command(
    OUTPUT ${base}.exe
    COMMAND ${MIPS_AS} -EL -march=r3000 -mabi=32 -mno-shared -I ${PROJECT_SOURCE_DIR}/tests/guest -o ${base}.o ${src}
    COMMAND ${MIPS_LD} -EL -T ${PROJECT_SOURCE_DIR}/tests/guest/guest.ld -o ${base}.elf ${base}.o
    COMMAND ${MIPS_OBJCOPY} -O binary ${base}.elf ${base}.bin
    COMMAND $<TARGET_FILE:mkpsxexe> ${base}.elf ${base}.bin ${base}.exe ${stack}
    DEPENDS ${src} ${PROJECT_SOURCE_DIR}/tests/guest/guest.ld ${guest_includes} mkpsxexe
    COMMENT "Guest program ${name}.exe")
  list(APPEND guest_exes ${base}.exe)
endforeach()

# C programs, written as SDK-built ones are: each is linked after the start-up
# (c/crt0.S) and the kernel call stubs (c/kernel.S), and its header gives no
# stack, so it runs on the one the loader hands over.
find_program(MIPS_GCC mipsel-linux-gnu-gcc REQUIRED)
set(guest_c_dir ${PROJECT_SOURCE_DIR}/tests/guest/c)
file(GLOB guest_c_srcs CONFIGURE_DEPENDS ${guest_c_dir}/*.c)
file(GLOB guest_c_headers CONFIGURE_DEPENDS ${guest_c_dir}/*.h)
set(guest_c_common ${guest_c_dir}/crt0.S ${guest_c_dir}/kernel.S)
set(guest_c_flags -EL -march=r3000 -mabi=32 -mno-abicalls -fno-pic -msoft-float -G0 -O2 -ffreestanding -fno-builtin
                  -fno-stack-protector -fno-pie -no-pie -static -nostdlib -Wall -Wextra -Werror -I ${guest_c_dir})
foreach(src ${guest_c_srcs})
  get_filename_component(name ${src} NAME_WE)
  set(base ${KELVANE_GUEST_DIR}/${name})
  add_custom_command(
    OUTPUT ${base}.exe
    COMMAND ${MIPS_GCC} ${guest_c_flags} -T ${PROJECT_SOURCE_DIR}/tests/guest/guest.ld -Wl,--build-id=none
            -Wl,--no-warn-rwx-segments -o ${base}.elf ${guest_c_common} ${src}
    COMMAND ${MIPS_OBJCOPY} -O binary ${base}.elf ${base}.bin
    COMMAND $<TARGET_FILE:mkpsxexe> ${base}.elf ${base}.bin ${base}.exe 0
    DEPENDS ${src} ${guest_c_common} ${guest_c_headers} ${PROJECT_SOURCE_DIR}/tests/guest/guest.ld mkpsxexe
    COMMENT "Guest program ${name}.exe (C)")
  list(APPEND guest_exes ${base}.exe)
endforeach()
add_custom_target(guest_programs ALL DEPENDS ${guest_exes})
