# A word load from an odd address with no handler of the program's: the
# kernel's default entry names the exception with EPC, BD and BadVaddr.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x8010
    nop
    lw    $t0, 1($s0)            # at 0x80010008, BadVaddr 0x80100001
    nop
1:  b     1b
    nop
