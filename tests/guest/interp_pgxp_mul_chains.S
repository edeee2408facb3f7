# Timer 2 interrupts landing in two legs of multiply-by-constant chains (a
# shift of a source, then shifts and sums or differences of the result and
# the source, as compilers make a product by a constant): an int16 cast of
# a half load's product by 4373 and by 11, a word's by 37 and by 124, a
# masked count's by 16781313 (past 32 bits from 128 on), a masked word's by
# 17 cast to int16, by 40 and by 65539 (a scalar's sum past 32 bits at
# 0x7FFF, where the hook takes the chain's last step), for each of a table of
# values (0, small ones whose products stay 16-bit for some steps, ones
# across 0x1000, large, negative, wide). The products land at 0x80110900
# on; the handler saves the chains' registers at each interrupt as a
# system's handler saves those it finds.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 7919

    lui   $s3, 0x8011            # data on a page of its own
    li    $s2, 2000
outer:
    la    $s5, vals
    li    $s4, 14
inner:
    lhu   $t5, 0($s5)
    lw    $t4, 0($s5)
    sll   $v0, $t5, 4
    addu  $v0, $v0, $t5
    sll   $v0, $v0, 4
    addu  $v0, $v0, $t5
    sll   $v0, $v0, 2
    addu  $v0, $v0, $t5
    sll   $v0, $v0, 2
    addu  $v0, $v0, $t5
    sll   $v0, $v0, 16
    sra   $v0, $v0, 16
    sw    $v0, 0x900($s3)
    sll   $v1, $t4, 3
    addu  $v1, $t4, $v1
    sll   $v1, $v1, 2
    addu  $v1, $v1, $t4
    sw    $v1, 0x904($s3)
    sll   $a1, $t5, 1
    addu  $a1, $a1, $t5
    sll   $a1, $a1, 2
    subu  $a1, $a1, $t5
    sw    $a1, 0x918($s3)
    b     more
    addiu $s4, $s4, -1
more:
    sll   $a2, $t4, 5
    subu  $a2, $a2, $t4
    sll   $a2, $a2, 2
    sw    $a2, 0x908($s3)
    andi  $t6, $s2, 0x3FF
    sll   $a3, $t6, 12
    addu  $a3, $a3, $t6
    sll   $a3, $a3, 12
    addu  $a3, $a3, $t6
    sw    $a3, 0x90C($s3)
    andi  $t7, $t4, 0x7F
    sll   $t8, $t7, 4
    addu  $t8, $t8, $t7
    sll   $t8, $t8, 16
    sra   $t8, $t8, 16
    sw    $t8, 0x910($s3)
    andi  $t9, $t4, 0x7FFF
    lui   $t3, 0
    addu  $t9, $t9, $t3          # a scalar of its own
    sll   $t3, $t9, 15
    addu  $t3, $t3, $t9
    sll   $t3, $t3, 1
    addu  $t3, $t3, $t9
    sw    $t3, 0x914($s3)
    sll   $t2, $t9, 2
    addu  $t2, $t2, $t9
    sll   $t2, $t2, 3
    sw    $t2, 0x91C($s3)
    bne   $s4, $zero, inner
    addiu $s5, $s5, 4
    addiu $s2, $s2, -1
    bne   $s2, $zero, outer
    nop

    sw    $v0, 0x800($s3)
    sw    $v1, 0x804($s3)
    sw    $a2, 0x808($s3)
    sw    $a3, 0x80C($s3)
    sw    $t8, 0x810($s3)
    sw    $t3, 0x814($s3)
    sw    $a1, 0x818($s3)
    sw    $t2, 0x81C($s3)
    timer2_irq_stop

vals:
    .word 0, 1, 3, 59, 240, 3855, 4095, 4096, 30000, 65535, -5, -40000, 0x12345678, 0x7FFF

    handler_vector               # copied to 0x80000080
# interp_block_irq's handler, which also saves the chains' registers (at
# 0x80001000 on, by interrupt) as a system's handler saves the registers
# it finds.
    epc_ring_handler handler, $v0, $v1, $a2, $a3, $t8, $t3, $a1, $t2
