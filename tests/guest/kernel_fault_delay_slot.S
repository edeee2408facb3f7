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
    .include "slot_case.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s1, 0x8010
    slot_log_clear
    la    $t0, handler
    lui   $t1, 0x8000
    sw    $t0, 0x300($t1)
    slot_cases_run 3

    slot_cases_begin
    slot_case br1, re1
br1:
    beq   $zero, $zero, re1
    break 7
    sw    $s1, 0x18($s1)         # never reached
re1:
    jal   done_case
    nop

    slot_case br2, re2
    li    $v1, 0x55
br2:
    bne   $zero, $zero, re2
    lw    $v1, 1($s1)
    sw    $s1, 0x18($s1)
re2:
    jal   done_case
    nop

    slot_case br3, re3
br3:
    b     re3                    # as J would, position independent
    sh    $v1, 3($s1)
    sw    $s1, 0x18($s1)
re3:
    jal   done_case
    nop

    slot_case br4, re4
    lw    $t1, 8($s1)            # the resume address, as a jump target
    nop
br4:
    jr    $t1
    .word 0x60000000             # primary opcode 18h: reserved
    sw    $s1, 0x18($s1)
re4:
    jal   done_case
    nop

    slot_case br5, re5
br5:
    break 8
re5:
    slot_cases_end

# Called by the kernel on its own stack; it never returns there.
handler:
    slot_record_next $t6, $t5
    lui   $t2, 0x8010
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
