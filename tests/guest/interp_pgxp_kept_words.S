# Timer 2 interrupts landing in a self-loop whose kinds are followed, as
# csmith's compilers leave globals kept in memory: a pointer loaded from a
# global, a second one through it, a half through that stepped back and a
# zero of a precise shadow beside it; a word the handler turns copied, a
# count kept in a word (its LW, its SW back, the loop's test on it) copied
# as loaded, a half turned and a word zeroed on every pass, and a zero of
# no shadow stored through a base of the row's. The handler gives the
# copied word a precise shadow on odd entries and none on even ones, so
# runs begin with it of a kind their verdict did not see. For each row of
# a table the row's base reaches a half of its own or the count's high
# half, and the second pointer a half of its own or the one just below the
# zeroed word (the zero then lands on that word before its SW); each row
# runs the loop a few times, so runs meet the verdict the row before made.
# The globals are at 0x80110000 on, each row's registers and words land at
# 0x80110800 on, eight words a row, each run's count, copies and zeroed
# word at 0x80110C00 on, five words a run. The handler logs each EPC as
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

    timer2_irq_start 1013

    lui   $s3, 0x8011            # the globals, on a page of their own
    addiu $t1, $s3, 0x40
    sw    $t1, 0x00($s3)         # the first pointer's global: 0x80110040
    li    $t1, 0x00C0FFEE
    sw    $t1, 0x08($s3)         # a word the pass loads and leaves alone
    sw    $t1, 0x10($s3)         # the word the pass steps and turns the half by
    addiu $s6, $s3, 0x800        # each row's registers
    addiu $s5, $s3, 0xC00        # each run's ends
    la    $s4, rows
    la    $s7, rows_end
row:
    lw    $t1, 0($s4)            # the row's second pointer
    lw    $t5, 4($s4)            # the count's start
    lw    $t9, 8($s4)            # the zeroed half's base
    lui   $t8, 0
    addu  $t5, $t5, $t8          # the count's start of a precise shadow
    la    $t8, nothing
    lw    $t8, 0($t8)            # a zero of no shadow
    li    $t7, 0x5A
    sh    $t7, 0x60($s3)         # the half of its own
    sw    $t1, 0x40($s3)         # where the first pointer leads
    li    $t1, 0x1234
    sh    $t1, 0x14($s3)         # the half the pass turns
    li    $s2, 6                 # the loop's runs a row
again:
    move  $t2, $s3
    move  $t3, $s3
    move  $t0, $s3
    move  $a0, $s3
    move  $a1, $s3
    move  $a3, $s3
    sw    $t5, 0x0C($a0)         # the count's start
loop:
    lw    $v0, 0x00($t2)         # the first pointer
    lw    $v1, 0x08($t3)         # (dead: the next load writes it)
    lw    $v1, 0($v0)            # the second, through it
    lw    $v0, 0x08($t0)         # the word the handler turns
    nop
    sw    $v0, 0x24($a3)         # its copy
    lhu   $v0, 0($v1)            # the half, through that
    sh    $t8, 0x22($t9)         # the row's half zeroed
    addiu $v0, $v0, 1
    sh    $v0, 0($v1)            # stepped back
    sh    $s3, 2($v1)            # and a precise zero beside it
    lw    $v1, 0x0C($a0)         # the count
    lw    $v0, 0x10($t0)
    lhu   $a2, 0x14($a1)
    sw    $v1, 0x28($a3)         # the count as loaded
    addiu $v1, $v1, 1
    addiu $v0, $v0, 1
    xor   $v0, $v0, $a2
    slti  $a2, $v1, 14
    sh    $v0, 0x14($a1)
    sw    $zero, 0x18($a3)
    bnez  $a2, loop
    sw    $v1, 0x0C($a0)         # the count stored back

    lw    $t1, 0x24($s3)         # each run's ends logged
    sw    $v1, 0($s5)
    sw    $t1, 4($s5)
    lw    $t1, 0x0C($s3)
    nop
    sw    $t1, 8($s5)
    lw    $t1, 0x28($s3)
    nop
    sw    $t1, 12($s5)
    lw    $t1, 0x18($s3)
    nop
    sw    $t1, 16($s5)
    addiu $s5, $s5, 20
    addiu $s2, $s2, -1
    bne   $s2, $zero, again
    nop

    sw    $v0, 0($s6)
    sw    $v1, 4($s6)
    sw    $a2, 8($s6)
    lw    $t1, 0x0C($s3)
    lw    $t2, 0x14($s3)
    lw    $t3, 0x60($s3)
    lw    $t4, 0x40($s3)
    lw    $t6, 0x08($s3)
    sw    $t1, 12($s6)
    sw    $t2, 16($s6)
    sw    $t3, 20($s6)
    sw    $t4, 24($s6)
    sw    $t6, 28($s6)
    addiu $s4, $s4, 12
    bne   $s4, $s7, row
    addiu $s6, $s6, 32

    timer2_irq_stop

# The rows: the second pointer, the count's start, the zeroed half's base.
    .align 2
rows:
    .word 0x80110060, 1, 0x80110000
    .word 0x80110060, 5, 0x80110000
    .word 0x80110060, 1, 0x8010FFEC   # the count's high half
    .word 0x80110060, 2, 0x80110000
    .word 0x80110060, 3, 0x8010FFEC
    .word 0x80110016, -29, 0x80110000 # the zero beside it on the zeroed word
    .word 0x80110060, 4, 0x8010FFEC
    .word 0x80110060, 2, 0x80110000
    .word 0x80110016, 3, 0x80110000
    .word 0x80110060, 2, 0x80110000
rows_end:

nothing:
    .word 0                      # never stored: no shadow
source:
    .word 0x00C0FFEE             # never stored: no shadow

    handler_vector               # copied to 0x80000080
handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    nop
    andi  $k0, $k0, 1
    beq   $k0, $zero, 1f
    lui   $k1, 0x8011            # slot
    lui   $k0, 0x00C0            # odd entries: a precise shadow
    ori   $k0, $k0, 0xFFEE
    b     2f
    sw    $k0, 0x08($k1)
1:  la    $k0, source            # even ones: none
    lw    $k0, 0($k0)
    nop
    sw    $k0, 0x08($k1)
2:  epc_ring_handler log
