# Timer 2 interrupts landing in a loop of legs not in a ring, as csmith's
# programs leave one: the first leg counts a byte up (an ADDIU and an ANDI
# 0xFF onto itself) and stores a word back XORed with a compare's result;
# an inner countdown of twelve passes masked by 0xFFFF ANDs a loaded word
# in its branch slot; the next leg stores that word and another XORed with
# it, whose compare sends the loop down one of two tails: one ORs a
# constant into that word and loads a register, the other moves a 16-bit
# count down (a sum, a difference, two masks) and loads and stores two
# words through a base a LUI of the leg makes. The
# loop ends where the count reaches 0. For each row of a table: the byte
# counter's start (an LI, a loaded byte, a LUI's value shifted), the mask,
# the constant ORed, the count and what the handler does, by the switch at
# 0x80110100: bit 0 XORs the word stored back with 1, bit 1 stores the
# ANDed word over the compared one (the next lap takes the other tail),
# bit 2 ANDs the byte counter with 0xFF anew and bit 3 adds 0x100 to it
# and masks it again (its scalar then other than its value). Each row's
# registers and words are stored at 0x80110800 on, sixteen words a row;
# the loop's words are at 0x80110010 on. The handler logs each EPC as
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

    lui   $s6, 0x8011            # the words, on a page of their own
    addiu $s5, $s6, 0x800        # each row's registers
    la    $s7, rows
    la    $fp, rows_end
    li    $t0, 0x5A
    sw    $t0, 0x40($s6)         # the byte a row's counter may start from
    timer2_irq_start 1013

row:
    lw    $t3, 0($s7)            # the byte counter's start: 0 LI, 1 loaded, 2 LUI's
    lw    $a2, 4($s7)            # the mask
    lw    $t7, 8($s7)            # the constant ORed
    lw    $a3, 12($s7)           # the count, a multiple of 4
    lw    $t0, 16($s7)
    nop
    sw    $t0, 0x100($s6)        # the handler's switch
    li    $t0, 1
    beq   $t3, $t0, 1f
    li    $t0, 2
    beq   $t3, $t0, 2f
    nop
    b     3f
    li    $t2, 0xF9
1:  b     3f
    lbu   $t2, 0x40($s6)
2:  lui   $t2, 0x00FE
    srl   $t2, $t2, 16
3:  li    $t0, -1
    li    $t1, -1
    lui   $t4, 0x84E6
    addiu $t4, $t4, 886          # the compare's bound
    li    $a0, 1
    li    $a1, 1
    move  $s2, $zero
    move  $s3, $zero
    sw    $zero, 0x10($s6)
    sw    $a1, 0x14($s6)
    sw    $zero, 0x1C($s6)
    sw    $zero, 0x20($s6)
    lui   $v1, 0xF00F
    ori   $v1, $v1, 0x5AA5
    sw    $v1, 0x38($s6)
loop:
    lw    $v1, 0x38($s6)
    lw    $s4, 0x20($s6)
    sltu  $v0, $v1, $t4
    xori  $v0, $v0, 1
    xor   $v0, $v0, $s4          # the word stored back
    addiu $t2, $t2, 1
    sw    $v0, 0x20($s6)
    andi  $t2, $t2, 0xFF         # the byte counter
    li    $v0, 12
inner:
    addiu $v0, $v0, -1
    andi  $v0, $v0, 0xFFFF
    bnez  $v0, inner
    and   $v1, $v1, $a2
    lw    $s4, 0x1C($s6)
    sw    $v1, 0x38($s6)
    xor   $v0, $s4, $v1
    sw    $v0, 0x1C($s6)
    bne   $s4, $v1, other
    sw    $v0, 0x24($s6)
    or    $v0, $v0, $t7
    sw    $v0, 0x1C($s6)
    lw    $a1, 0x14($s6)
back:
    bnez  $a3, loop
    li    $s2, 1
    b     done
    nop
other:
    addiu $a3, $a3, 1
    lui   $v0, 0x8011            # the tail's base, made in the leg
    subu  $a3, $a3, $a1
    lw    $v1, 0x10($v0)
    lw    $a1, 0x14($v0)
    beqz  $a0, done
    andi  $a3, $a3, 0xFFFF
    addiu $a3, $a3, -4
    andi  $a3, $a3, 0xFFFF       # the count
    sw    $t0, 0x10($v0)
    sw    $a1, 0x14($v0)
    li    $s3, 1
    b     back
    li    $a1, 1
done:
    sw    $t2, 0($s5)
    sw    $a3, 4($s5)
    sw    $v0, 8($s5)
    sw    $v1, 12($s5)
    sw    $a1, 16($s5)
    sw    $s2, 20($s5)
    sw    $s3, 24($s5)
    sw    $s4, 28($s5)
    lw    $t0, 0x10($s6)
    lw    $t1, 0x14($s6)
    sw    $t0, 32($s5)
    sw    $t1, 36($s5)
    lw    $t0, 0x1C($s6)
    lw    $t1, 0x20($s6)
    sw    $t0, 40($s5)
    sw    $t1, 44($s5)
    lw    $t0, 0x24($s6)
    lw    $t1, 0x38($s6)
    sw    $t0, 48($s5)
    sw    $t1, 52($s5)
    addiu $s7, $s7, 20
    bne   $s7, $fp, row
    addiu $s5, $s5, 64

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The handler: by the switch, the words or the byte counter changed; then
# the EPC ring.
handler:
    lui   $k1, 0x8000
    sw    $t0, 0x180($k1)
    lui   $k1, 0x8011
    lw    $k0, 0x100($k1)        # the switch
    nop
    andi  $t0, $k0, 1
    beq   $t0, $zero, 1f
    nop
    lw    $t0, 0x20($k1)
    nop
    xori  $t0, $t0, 1
    sw    $t0, 0x20($k1)
1:  andi  $t0, $k0, 2
    beq   $t0, $zero, 2f
    nop
    lw    $t0, 0x38($k1)
    nop
    sw    $t0, 0x1C($k1)
2:  andi  $t0, $k0, 4
    beq   $t0, $zero, 3f
    nop
    andi  $t2, $t2, 0xFF
3:  andi  $t0, $k0, 8
    beq   $t0, $zero, 4f
    nop
    addiu $t2, $t2, 0x100
    andi  $t2, $t2, 0xFF
4:  lui   $k1, 0x8000
    lw    $t0, 0x180($k1)
    epc_ring_handler logs

    .balign 4
rows:                            # counter's start, mask, constant, count, switch
    .word 0, 0x2D563F42, 0, 2000, 0
    .word 1, 0x2D563F42, 0x34CAD3E3, 2400, 1
    .word 2, 0xFFFF0000, 0, 1600, 2
    .word 0, 0x00FF00FF, 0x00001234, 2000, 4
    .word 1, 0x2D563F42, 0, 1200, 8
    .word 2, 0x0000FFFF, 0x80000000, 2000, 15
rows_end:
