# SYSCALL and BREAK served by the program's own handler at the raw exception
# vector 0x80000080, the boot ROM's kernel replaced: a SYSCALL under a taken
# BEQ, a SYSCALL under a JR, a BREAK under a BNE not taken, and a SYSCALL
# outside any slot. The cases run 100 times where they were loaded (the
# interpreter's blocks) and once copied below 0x10000 (its single steps). Per
# exception the handler appends a record of four words at 0x80100040: the
# cause code, Cause.BD, EPC, and the address the case expects in EPC (the
# branch, or the SYSCALL outside a slot); it resumes with JR + RFE at the
# address the case left at 0x80100008. Word 0x80100000 counts the records,
# 0x80100010 counts the cases that ran to their end (404), 0x80100014 is 1 at
# the end.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s1, 0x8010
    move  $t0, $s1
    addiu $t1, $s1, 0x200
1:  sw    $zero, 0($t0)
    addiu $t0, $t0, 4
    bne   $t0, $t1, 1b
    nop
    move  $s5, $s1
    lui   $s1, 0x8000
    install_vector
    move  $s1, $s5

    li    $a0, 0x40              # no kernel function number
    li    $s2, 100               # far more than the dispatch levels a nested handler may pile up
2:  jal   cases
    nop
    addiu $s2, $s2, -1
    bnez  $s2, 2b
    nop

    # The same cases below 0x10000.
    la    $t0, cases
    la    $t1, cases_end
    lui   $t2, 0x8000
    ori   $t2, $t2, 0xF000
    move  $t3, $t2
3:  lw    $t4, 0($t0)
    addiu $t0, $t0, 4
    sw    $t4, 0($t3)
    bne   $t0, $t1, 3b
    addiu $t3, $t3, 4
    jalr  $t2
    nop

    li    $t0, 1
    sw    $t0, 0x14($s1)
4:  b     4b
    nop

    handler_vector

# Position independent: the copy below 0x10000 runs as it is.
cases:
    move  $s7, $ra
    bal   0f                     # ra = 0f
    nop
0:
    addiu $t0, $ra, (br1 - 0b)
    sw    $t0, 4($s1)
    addiu $t0, $ra, (re1 - 0b)
    sw    $t0, 8($s1)
br1:
    beq   $zero, $zero, re1
    syscall 1
    sw    $zero, 0x18($s1)       # never reached
re1:
    jal   done_case
    nop

    bal   0f
    nop
0:
    addiu $t0, $ra, (br2 - 0b)
    sw    $t0, 4($s1)
    addiu $t0, $ra, (re2 - 0b)
    sw    $t0, 8($s1)
    addiu $t1, $ra, (re2 - 0b)
br2:
    jr    $t1
    syscall 2
    sw    $zero, 0x18($s1)
re2:
    jal   done_case
    nop

    bal   0f
    nop
0:
    addiu $t0, $ra, (br3 - 0b)
    sw    $t0, 4($s1)
    addiu $t0, $ra, (re3 - 0b)
    sw    $t0, 8($s1)
br3:
    bne   $zero, $zero, re3
    break 3
    sw    $zero, 0x18($s1)
re3:
    jal   done_case
    nop

    bal   0f
    nop
0:
    addiu $t0, $ra, (br4 - 0b)
    sw    $t0, 4($s1)
    addiu $t0, $ra, (re4 - 0b)
    sw    $t0, 8($s1)
br4:
    syscall 4
re4:
    jal   done_case
    nop
    jr    $s7
    nop

# Counts a case that came back where it expected.
done_case:
    lw    $t0, 0x10($s1)
    nop
    addiu $t0, $t0, 1
    jr    $ra
    sw    $t0, 0x10($s1)
cases_end:

handler:
    lui   $k1, 0x8010
    lw    $k0, 0($k1)
    nop
    addiu $k0, $k0, 1
    sw    $k0, 0($k1)
    addiu $k0, $k0, -1
    sll   $k0, $k0, 4
    addu  $k1, $k1, $k0          # record at 0x40 + 16 per exception
    mfc0  $k0, $13               # Cause
    nop
    sw    $k0, 0x44($k1)         # whole Cause for now; split below
    srl   $k0, $k0, 2
    andi  $k0, $k0, 31
    sw    $k0, 0x40($k1)
    lw    $k0, 0x44($k1)
    nop
    srl   $k0, $k0, 31
    sw    $k0, 0x44($k1)
    mfc0  $k0, $14               # EPC
    nop
    sw    $k0, 0x48($k1)
    lui   $k0, 0x8010
    lw    $k0, 4($k0)
    nop
    sw    $k0, 0x4C($k1)
    lui   $k0, 0x8010
    lw    $k0, 8($k0)            # resume where the case says
    nop
    jr    $k0
    rfe
