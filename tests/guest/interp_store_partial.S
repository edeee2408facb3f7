# SWL and SWR at each of the four byte offsets, in a loop of 400 passes: into
# RAM and the scratchpad, of a register and of r0, of a word loaded by the
# step before, through a base loaded by the step before, an unaligned word
# made by a pair and read back by an LWL and LWR pair, one in the loop's
# delay slot whose word the next pass reads back, then a load from RAM or,
# every eighth pass, the scratchpad. Timer 2 interrupts land among the
# passes; the handler at 0x80000080 counts entries at 0x80000100 and logs
# each EPC in a ring at 0x80000200. The data sits on a page of its
# own at 0x80011000 (the word at 0x80011020 is the one loaded and stored);
# the sum of the words read back goes to 0x80011050, the last pattern to
# 0x80011054.
    .set noreorder
    .include "psx.inc"

    .section .text.start, "ax"
    .globl _start
_start:
    move  $s5, $ra
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 997

    la    $s3, data
    addiu $s4, $s0, 0x100        # scratchpad words
    li    $s6, 0x9E3779B9
    li    $t1, 0x11223344
    move  $s7, $zero
    li    $s2, 400
    xor   $a0, $s3, $s4
loop:
    sll   $t2, $t1, 5
    addu  $t1, $t1, $t2
    addu  $t1, $t1, $s6          # t1 * 33 + 0x9E3779B9: every byte changes
    lw    $t4, 0x20($s3)
    swr   $t4, 0x37($s3)         # the loaded word at once, k = 3
    lw    $t8, 0x24($s3)         # the base data + 0x40
    swl   $t1, 1($t8)            # through it at once, k = 1
    swl   $t1, 0($s3)            # k = 0, 1, 2, 3
    swl   $t1, 5($s3)
    swl   $t1, 10($s3)
    swl   $t1, 15($s3)
    swr   $t1, 16($s3)
    swr   $t1, 21($s3)
    swr   $t1, 26($s3)
    swr   $t1, 31($s3)
    xor   $t3, $t1, $s2
    swl   $t3, 0($s4)
    swr   $t3, 5($s4)
    swl   $t3, 10($s4)
    swr   $t3, 15($s4)
    swr   $t3, 16($s4)
    swl   $t3, 21($s4)
    swr   $t3, 26($s4)
    swl   $t3, 31($s4)
    andi  $t9, $s2, 7
    sltiu $t9, $t9, 1            # every eighth pass ...
    subu  $t9, $zero, $t9
    and   $t9, $t9, $a0
    xor   $a1, $s3, $t9          # ... the scratchpad's word, else RAM's
    lw    $t9, 0x10($a1)         # a bare run stops where it changes, the stores before timed again
    addu  $s7, $s7, $t9
    swl   $t4, 0x3B($s3)         # the loaded word whole
    sw    $t4, 0x3C($s3)         # its shadow on the word ...
    swr   $t1, 0x3E($s3)         # ... till a partial store ends it, k = 2
    swr   $t4, 6($t8)            # k = 2
    swl   $zero, 11($t8)         # r0 whole
    swr   $t4, 12($t8)           # the loaded word whole
    swr   $t1, 0x29($s3)         # the unaligned word at 0x29 ...
    swl   $t1, 0x2C($s3)
    lwl   $t5, 0x2C($s3)         # ... read back
    lwr   $t5, 0x29($s3)
    lw    $t6, 4($s3)            # a word an SWL merged
    lw    $t7, 0x30($s3)         # the slot's word from the pass before
    addu  $s7, $s7, $t5
    addu  $s7, $s7, $t6
    addu  $s7, $s7, $t7
    lw    $t6, 0x14($s4)         # the scratchpad's SWR at k = 1
    addiu $s2, $s2, -1
    addu  $s7, $s7, $t6
    bne   $s2, $zero, loop
    swl   $t4, 0x32($s3)         # delay slot: k = 2
    sw    $s7, 0x50($s3)
    sw    $t1, 0x54($s3)
    move  $ra, $s5

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler

    .org  0x1000                 # 0x80011000
data:
    .word 0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10
    .word 0x11121314, 0x15161718, 0x191A1B1C, 0x1D1E1F20
    .word 0xC0DE8001, data + 0x40, 0xAAAAAAAA, 0xBBBBBBBB
    .word 0xCCCCCCCC, 0xDDDDDDDD, 0xEEEEEEEE, 0xFFFFFFFF
    .word 0x21222324, 0x25262728, 0x292A2B2C, 0x2D2E2F30
    .word 0, 0, 0, 0
