/* Boot ROM: code and constants at the reset vector, work areas in the kernel's
   corner of RAM. Nothing initialised lives in RAM, so nothing is copied. */
OUTPUT_ARCH(mips)
ENTRY(_reset)
MEMORY {
    ROM (rx) : ORIGIN = 0xBFC00000, LENGTH = 524288
    KRAM (rw) : ORIGIN = 0x80007000, LENGTH = 0x7000
}
SECTIONS {
    .text : {
        KEEP(*(.text.reset))
        *(.text .text.*)
    } > ROM
    .rodata : { *(.rodata .rodata.* .rodata1) } > ROM
    .data : { *(.data .data.* .sdata .sdata.*) } > ROM
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.sbss .sbss.* .bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    } > KRAM
    /DISCARD/ : { *(.note.*) *(.MIPS.abiflags) *(.reginfo) *(.pdr) *(.comment) *(.gnu.attributes) *(.mdebug.*) }
}
ASSERT(SIZEOF(.data) == 0, "the boot ROM cannot hold initialised writable data")
