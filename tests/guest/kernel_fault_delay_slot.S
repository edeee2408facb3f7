# Faults in branch delay slots, served by the boot ROM's kernel through the
# program's own unresolved-exception entry (the word at 0x80000300): a BREAK
# under a taken BEQ, a word load from an odd address under a BNE not taken, a
# halfword store to an odd address under a J, a reserved word under a JR, and
# a BREAK outside any slot. The cases run three times where they were loaded
# (the interpreter's blocks) and once copied below 0x10000 (its single
# steps). Per fault the handler appends a record of four words at
# 0x80100040: the cause code, Cause.BD, EPC, and the address the case
# expects in EPC (the branch, or the BREAK outside a slot); it resumes at the
# address the case left at 0x80100008. Word 0x80100000 counts the records,
# 0x80100010 counts the cases that ran to their end (20).
    .set noreorder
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
    la    $t0, handler
    lui   $t1, 0x8000
    sw    $t0, 0x300($t1)

    li    $s2, 3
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
    break 7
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
    li    $v1, 0x55
br2:
    bne   $zero, $zero, re2
    lw    $v1, 1($s1)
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
    b     re3                    # as J would, position independent
    sh    $v1, 3($s1)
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
    addiu $t1, $ra, (re4 - 0b)
br4:
    jr    $t1
    .word 0x60000000             # primary opcode 18h: reserved
    sw    $zero, 0x18($s1)
re4:
    jal   done_case
    nop

    bal   0f
    nop
0:
    addiu $t0, $ra, (br5 - 0b)
    sw    $t0, 4($s1)
    addiu $t0, $ra, (re5 - 0b)
    sw    $t0, 8($s1)
br5:
    break 8
re5:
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

# Called by the kernel on its own stack; it never returns there.
handler:
    lui   $t2, 0x8010
    lw    $t5, 0($t2)
    nop
    addiu $t0, $t5, 1
    sw    $t0, 0($t2)
    sll   $t6, $t5, 4
    addu  $t6, $t6, $t2          # record at 0x40 + 16 per fault
    lui   $t0, 0x8000            # the thread block
    lw    $t0, 0x108($t0)
    nop
    lw    $t0, 0($t0)
    nop
    lw    $t1, 0x98($t0)         # Cause
    nop
    srl   $t3, $t1, 2
    andi  $t3, $t3, 31
    sw    $t3, 0x40($t6)
    srl   $t3, $t1, 31
    sw    $t3, 0x44($t6)
    lw    $t1, 0x88($t0)         # EPC
    nop
    sw    $t1, 0x48($t6)
    lw    $t1, 4($t2)
    nop
    sw    $t1, 0x4C($t6)
    lw    $t1, 8($t2)            # resume where the case says
    nop
    sw    $t1, 0x88($t0)
    li    $t1, 0x17              # ReturnFromException
    jal   0xB0
    nop
5:  b     5b
    nop
