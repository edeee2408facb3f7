# The test boot ROM: bootrom/*.c and *.S, freestanding MIPS I, linked at the
# reset vector and padded to the ROM size. Lands beside psx-run, which uses it
# when no BIOS image is given. A ROM that outgrows 512 KiB fails the build.
find_program(MIPS_GCC mipsel-linux-gnu-gcc REQUIRED)
find_program(MIPS_OBJCOPY mipsel-linux-gnu-objcopy REQUIRED)
set(KELVANE_BOOTROM_NAME kelvane-bootrom.bin)
set(KELVANE_BOOTROM ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${KELVANE_BOOTROM_NAME})
set(bootrom_dir ${PROJECT_SOURCE_DIR}/bootrom)
set(bootrom_work ${CMAKE_BINARY_DIR}/bootrom)
file(MAKE_DIRECTORY ${bootrom_work})
file(GLOB bootrom_srcs CONFIGURE_DEPENDS ${bootrom_dir}/*.c ${bootrom_dir}/*.S)
set(bootrom_flags -EL -march=r3000 -mabi=32 -mno-abicalls -fno-pic -msoft-float -G0 -O2 -ffreestanding
                  -fno-builtin -fno-stack-protector -fno-pie -no-pie -static -nostdlib -Wall -Wextra -Werror -I ${bootrom_dir})
add_custom_command(
  OUTPUT ${KELVANE_BOOTROM}
  COMMAND ${MIPS_GCC} ${bootrom_flags} -T ${bootrom_dir}/rom.ld -Wl,--no-warn-rwx-segments -Wl,--build-id=none
          -o ${bootrom_work}/bootrom.elf ${bootrom_srcs}
  COMMAND ${MIPS_OBJCOPY} -O binary -j .text -j .rodata -j .data
          ${bootrom_work}/bootrom.elf ${KELVANE_BOOTROM}
  COMMAND ${CMAKE_COMMAND} -DROM=${KELVANE_BOOTROM} -P ${PROJECT_SOURCE_DIR}/cmake/BootRomSize.cmake
  DEPENDS ${bootrom_srcs} ${bootrom_dir}/rom.ld ${bootrom_dir}/rom.h ${PROJECT_SOURCE_DIR}/cmake/BootRomSize.cmake
  COMMENT "Boot ROM ${KELVANE_BOOTROM_NAME}")
add_custom_target(bootrom ALL DEPENDS ${KELVANE_BOOTROM})
