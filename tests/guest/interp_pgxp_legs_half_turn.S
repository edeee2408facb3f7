# Timer 2 interrupts landing in legs (no ring) that turn a half kept in a
# halfword, as interp_pgxp_legs_half_count's legs do but for the count: the
# first leg, a loop on itself of five passes, loads the half (LHU, through a
# base no step writes), turns it by an XORI of 0x8000 and stores it back
# with SH while it counts its passes down; the second counts the outer
# passes down and sets the inner count again in its branch's slot. The
# scalar rule refuses such legs. Rows, handler, logs and words as
# interp_pgxp_legs_half_count's: each row's registers and words land at
# 0x80110800 on, eight words a row; the count's word is at 0x80110060; the
# handler logs the legs' registers at 0x80110C00 on, then each EPC as
# interp_block_irq's does.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s3, 0x8011            # the loop's words, on a page of their own
    sw    $zero, 0x104($s3)      # the handler's switch: none until the first row
    lui   $t1, 0x1234            # a word with a precise shadow (PGXP CPU mode)
    ori   $t1, $t1, 0x5678
    sw    $t1, 0x40($s3)
    la    $s7, rows
    la    $s4, rows_end
    addiu $t8, $s3, 0x800        # each row's registers
    timer2_irq_start 8009

row:
    lw    $t1, 0($s7)            # the count's start
    lw    $t2, 4($s7)            # its half: 0 or 2
    lw    $t5, 8($s7)            # 1: precise halves
    lw    $t9, 12($s7)           # the outer passes
    lw    $t6, 16($s7)
    addu  $a0, $s3, $t2
    sw    $zero, 0x60($s3)
    beqz  $t5, 1f
    sh    $t1, 0x60($a0)
    lw    $t3, 0x40($s3)         # the count's word of precise halves (as halves makes them)
    nop
    sw    $t3, 0x114($s3)
    srl   $t3, $t3, 16
    sll   $t3, $t3, 16
    sw    $t3, 0x118($s3)
    lw    $t3, 0x114($s3)
    lui   $t4, 0
    ori   $t4, $t4, 0xFFFF
    and   $t3, $t3, $t4
    lw    $t4, 0x118($s3)
    nop
    or    $t3, $t3, $t4
    sw    $t3, 0x60($s3)
1:  sw    $t6, 0x104($s3)        # the handler's switch
    li    $v1, 5

leg_a:
    lhu   $v0, 0x60($a0)
    addiu $v1, $v1, -1
    xori  $v0, $v0, 0x8000
    sh    $v0, 0x60($a0)
    bnez  $v1, leg_a
    nop
    addiu $t9, $t9, -1           # the second leg
    bnez  $t9, leg_a
    li    $v1, 5

    sw    $v0, 0($t8)
    sw    $v1, 4($t8)
    sw    $t9, 8($t8)
    lw    $t1, 0x60($s3)
    nop
    sw    $t1, 12($t8)
    lhu   $t1, 0x60($a0)
    nop
    sw    $t1, 16($t8)
    sh    $v0, 20($t8)
    addiu $s7, $s7, 20
    bne   $s7, $s4, row
    addiu $t8, $t8, 32

    sw    $zero, 0x104($s3)
    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The handler: the registers logged; by the switch, the count's word
# changed; then the EPC ring.
handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)        # the legs' registers logged, with their shadows
    lui   $k1, 0x8011
    andi  $k0, $k0, 0x3F
    sll   $k0, $k0, 3
    addu  $k0, $k0, $k1
    sw    $v0, 0xC00($k0)
    sw    $v1, 0xC04($k0)
    lw    $k0, 0x104($k1)
    nop
    beqz  $k0, log
    addiu $k0, $k0, -1
    bnez  $k0, 5f
    addiu $k0, $k0, -1
    lw    $k0, 0x40($k1)         # 1: a precise word over the count's
    b     log
    sw    $k0, 0x60($k1)
5:  bnez  $k0, 6f
    addiu $k0, $k0, -1
    lbu   $k0, 0x60($a0)         # 2: its low byte over it again
    b     log
    sb    $k0, 0x60($a0)
6:  bnez  $k0, 7f
    nop
    lhu   $k0, 0x60($a0)         # 3: the count anew, of no shadow
    nop
    xori  $k0, $k0, 0x0100
    xori  $k0, $k0, 0x0100
    b     log
    sh    $k0, 0x60($a0)
7:  lhu   $k0, 0x60($a0)         # 4: the count anew, of precise halves
    sw    $ra, 0x108($k1)
    jal   halves
    nop
    lui   $k1, 0x8011
    lw    $ra, 0x108($k1)
    sh    $k0, 0x60($a0)
    epc_ring_handler log

# The handler's k0 made again of its halves apart (a shift's and a mask's),
# which leaves both halves precise in PGXP CPU mode; k1 and the words at
# 0x8011010C and 0x80110110 spent.
halves:
    lui   $k1, 0x8011
    sw    $k0, 0x10C($k1)
    srl   $k0, $k0, 16
    sll   $k0, $k0, 16
    sw    $k0, 0x110($k1)
    lw    $k0, 0x10C($k1)
    lui   $k1, 0
    ori   $k1, $k1, 0xFFFF
    and   $k0, $k0, $k1
    lui   $k1, 0x8011
    lw    $k1, 0x110($k1)
    jr    $ra
    or    $k0, $k0, $k1

    .balign 4
rows:                            # count, half, precise, outer passes, switch
    .word 0x0000, 0, 0, 600, 0
    .word 0x7F00, 2, 0, 600, 1
    .word 0xFC00, 0, 1, 700, 2
    .word 0xFE80, 2, 1, 600, 3
    .word 0x1234, 0, 1, 600, 4
    .word 0xFFF0, 2, 0, 500, 0
    .word 0x8000, 0, 1, 600, 1
rows_end:
