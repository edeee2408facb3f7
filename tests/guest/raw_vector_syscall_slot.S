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
    .include "slot_case.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s1, 0x8000
    install_vector
    lui   $s1, 0x8010
    slot_log_clear
    li    $a0, 0x40              # no kernel function number
    # Far more rounds than the dispatch levels a nested handler could pile up.
    slot_cases_run 100

    handler_vector

    slot_cases_begin
    slot_case br1, re1
br1:
    beq   $zero, $zero, re1
    syscall 1
    sw    $s1, 0x18($s1)         # never reached
re1:
    jal   done_case
    nop

    slot_case br2, re2
    lw    $t1, 8($s1)            # the resume address, as a jump target
    nop
br2:
    jr    $t1
    syscall 2
    sw    $s1, 0x18($s1)
re2:
    jal   done_case
    nop

    slot_case br3, re3
br3:
    bne   $zero, $zero, re3
    break 3
    sw    $s1, 0x18($s1)
re3:
    jal   done_case
    nop

    slot_case br4, re4
br4:
    syscall 4
re4:
    slot_cases_end

handler:
    slot_record_next $k1, $k0
    mfc0  $k0, $13               # Cause
    nop
    srl   $k0, $k0, 2
    andi  $k0, $k0, 31
    sw    $k0, 0x40($k1)
    mfc0  $k0, $13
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
