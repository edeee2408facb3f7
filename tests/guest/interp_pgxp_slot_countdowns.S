# Countdowns on themselves whose pass masks the count by an ANDI first,
# branches on it and steps it down in the branch's slot, under timer 2
# interrupts: an outer loop of 1200 passes whose rows (changing every 256
# passes) give each countdown its start. An 8-bit one by -1 to 0 (a dead
# load in its pass, as csmith's delay loops have), begun from an ADDIU of
# the row's start (past the mask in some rows, 0 in one); a 16-bit one by
# -1 that stores the count each pass; an 8-bit one by -1 that runs past 0
# to its mask's top and on down to 0xF0; an 8-bit one by -3 to 1, past 0
# too from some starts; an 8-bit one up by 3 to 1 that stores the count
# each pass, its last pass's mask one that drops bits (its ADDIU's range
# moved past the mask). Each countdown's register goes to 0x80110000 on
# after its loop, a row's at 0x80110100 on. The handler adds 0x100 to the
# counts' registers (past their 8-bit masks, their kinds as an ADDIU's),
# then counts and logs each EPC as interp_block_irq's does.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s3, 0x8011            # data on a page of their own
    li    $t0, 0x55
    sw    $t0, 0x40($s3)         # the dead load's word
    la    $s5, rows
    li    $s4, 1200
    li    $s2, 0xF0
    li    $s6, 1
    timer2_irq_start 4321

outer:
    andi  $t1, $s4, 0x300        # the row: 16 bytes each, four rows
    srl   $t1, $t1, 4
    addu  $t1, $t1, $s5
    lw    $v0, 0($t1)
    lw    $v1, 4($t1)
    lw    $a0, 8($t1)
    lw    $a1, 12($t1)
    addiu $v0, $v0, -1
down_a:                          # 8 bits by -1 to 0, a dead load
    andi  $v0, $v0, 0xFF
    lw    $t2, 0x40($s3)
    bne   $v0, $zero, down_a
    addiu $v0, $v0, -1           # slot: past 0 on the last pass
    sw    $v0, 0($s3)
down_b:                          # 16 bits by -1 to 0, stored each pass
    andi  $v1, $v1, 0xFFFF
    sw    $v1, 0x44($s3)
    bne   $v1, $zero, down_b
    addiu $v1, $v1, -1           # slot
    sw    $v1, 4($s3)
down_c:                          # 8 bits by -1 past 0 to 0xF0
    andi  $a0, $a0, 0xFF
    bne   $a0, $s2, down_c
    addiu $a0, $a0, -1           # slot
    sw    $a0, 8($s3)
down_d:                          # 8 bits by -3 to 1
    andi  $a1, $a1, 0xFF
    nop
    bne   $a1, $s6, down_d
    addiu $a1, $a1, -3           # slot
    sw    $a1, 12($s3)
    xori  $a2, $a0, 0x0B         # down_c's end moved to a start
down_e:                          # 8 bits up by 3 to 1, past the mask's top
    andi  $a2, $a2, 0xFF
    sw    $a2, 0x48($s3)
    bne   $a2, $s6, down_e
    addiu $a2, $a2, 3            # slot
    sw    $a2, 16($s3)
    andi  $t1, $s4, 0xFF         # each row's last pass stores its registers
    bne   $t1, $zero, 1f
    srl   $t1, $s4, 4            # slot
    addu  $t1, $t1, $s3
    sw    $v0, 0x100($t1)
    sw    $v1, 0x104($t1)
    sw    $a0, 0x108($t1)
    sw    $a1, 0x10C($t1)
1:  addiu $s4, $s4, -1
    bne   $s4, $zero, outer
    nop
    timer2_irq_stop

# The rows: down_a's start (one more than its first pass's count), down_b's,
# down_c's and down_d's.
rows:
    .word 15, 0x300, 3, 22
    .word 0x1234, 0x10007, 0xF3, 0x40
    .word 1, 0, 0xF0, 0xFF
    .word 0x100, 0x1FF, 0x14, 7

    handler_vector               # copied to 0x80000080

handler:
    addiu $v0, $v0, 0x100
    addiu $a0, $a0, 0x100
    j     ring_handler
    addiu $a1, $a1, 0x100        # slot
    epc_ring_handler ring_handler
