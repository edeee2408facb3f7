# Exact time: loads from main RAM (alone, hidden under, and in the delay slot
# of another load), the scratchpad, the interrupt controller, the SPU, the
# CD-ROM and the BIOS ROM.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80           # I/O base
    lui   $s1, 0x8002           # RAM data
    lui   $s2, 0xBFC0           # BIOS ROM
    nop
    lw    $t0, 0($s1)           # RAM word, alone
    nop
    nop                         # runs under the load's credit
    lw    $t1, 4($s1)           # RAM word, alone again
    lw    $t2, 8($s1)           # RAM word in the previous load's delay slot
    lw    $t3, 0($s0)           # scratchpad
    lw    $t4, 0x1074($s0)      # I_MASK
    lhu   $t5, 0x1C00($s0)      # SPU voice 0 volume
    lbu   $t6, 0x1800($s0)      # CD-ROM status
    lw    $t7, 0($s2)           # BIOS ROM
    nop
    nop                         # runs under the ROM load's credit
    lw    $t8, 0x1074($s0)      # I_MASK alone, the last credit under its issue
    jr    $ra
    nop
