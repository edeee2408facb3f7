# Timer 2 interrupts landing in legs stepping pointers summed each pass,
# both halves precise until the low half carries (they cross a 64 KB
# line): a leg looping on itself fills a buffer through one pointer to
# the end, then two legs taking turns log another, each storing it as it
# stands and summing it, the first leaving for the next lap where it
# meets the end; for each row of a table of seeds (the stored word; the
# pointers begin 0x200 or 0x100 bytes short of the line). Each row's
# pointers and count land at 0x80110800 on, four words a row; the buffer
# is at 0x8011FE00 on, the log 0x20000 bytes past it, each lap's 0x300
# bytes past the lap's before (each row's over the last's). The handler
# logs each EPC as interp_block_irq's does.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 40009

    lui   $s3, 0x8011            # data on a page of its own
    la    $s5, table
    move  $s4, $zero
row:
    sll   $t1, $s4, 3
    addu  $t1, $t1, $s5
    lw    $a1, 0($t1)            # the stored word
    lui   $a0, 0x8011
    addiu $a0, $a0, 0x7F00
    addiu $a0, $a0, 0x7F00       # 0x200 bytes short of the line, both halves precise
    andi  $t1, $s4, 1
    bne   $t1, $zero, 1f
    nop
    addiu $a0, $a0, 0x100        # even rows: 0x100 bytes short
1:
    addiu $a2, $a0, 0x300        # the end, past the line
    lui   $t3, 2                 # the row's log, 0x300 bytes a lap past the buffer
    li    $s2, 300
lap:
    move  $v0, $a0
    move  $v1, $a0
self:
    sw    $a1, 0($v1)
    addiu $v1, $v1, 4
    bne   $a2, $v1, self
    nop
turn:
    addu  $t4, $v0, $t3
    sw    $v0, 0($t4)
    addiu $v0, $v0, 4
    beq   $a2, $v0, next
    nop
    addu  $t4, $v0, $t3
    sw    $v0, 0($t4)
    addiu $v0, $v0, 4
    bne   $a2, $v0, turn
    nop
next:
    addiu $t3, $t3, 0x300
    addiu $s2, $s2, -1
    bne   $s2, $zero, lap
    nop

    sll   $t1, $s4, 4
    addu  $t1, $t1, $s3
    sw    $v0, 0x800($t1)
    sw    $v1, 0x804($t1)
    sw    $a2, 0x808($t1)
    sw    $s2, 0x80C($t1)
    addiu $s4, $s4, 1
    li    $t1, 4
    bne   $s4, $t1, row
    nop

    timer2_irq_stop

# The seeds: the stored word, a row each.
table:
    .word 0x00000000, 0
    .word 0x12345678, 0
    .word 0x00008000, 0
    .word 0xFFFFFFFF, 0

    handler_vector               # copied to 0x80000080
    epc_ring_handler handler
