# A loop nest whose inner loop goes one of two ways on its count's low bit
# (legs of a cycle that is no ring) and stores at a base that moves each
# pass, so its runs of legs stay tracked. The even way stores a word, then
# a word's left part (SWL, in the slot of its jump); the odd way a word,
# then a word's right part (SWR); the legs after them store nothing. The
# nest's last store is the last pass's SWR, and nothing after the nest
# stores: the last store's instruction as the run leaves the legs is the
# one the whole program ends with. The outer loop runs 2000 laps, each at
# 0x80110000 + 16 * pass (and 0x400 past that); the sums at 0x80110900.
# Timer 2 interrupts land among the passes; the handler counts entries at
# 0x80000100, logs each EPC at 0x80000200 on and saves two of the registers
# at 0x80001000 and 0x80001400 on, as a system's handler saves those it finds.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 1111

    lui   $s3, 0x8011            # data on a page of its own
    li    $t0, 0x00051234
    sw    $t0, 0xC00($s3)
    li    $s2, 2000
outer:
    move  $v1, $s3
    li    $t5, 9
inner:
    lw    $t2, 0xC00($s3)
    andi  $t3, $t5, 1
    bne   $t3, $zero, odd
    addiu $t5, $t5, -1
    addu  $t4, $t2, $t5
    sw    $t4, 0($v1)            # the base moves each pass
    b     join
    swl   $t2, 0x401($v1)        # the way's last store, in the slot
odd:
    addu  $t6, $t2, $s2
    sw    $t6, 4($v1)
    swr   $t2, 0x406($v1)        # the way's last store
join:
    addu  $s5, $s5, $t5
    addiu $v1, $v1, 16
    bne   $t5, $zero, inner
    nop
    addiu $s2, $s2, -1
    bne   $s2, $zero, outer
    nop
    # No store past the nest: SR cleared, back to the caller.
    mtc0  $zero, $12
    nop
    jr    $ra
    nop

    handler_vector               # copied to 0x80000080
    epc_ring_handler handler, $t4, $t6
