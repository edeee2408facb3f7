# Queues two interrupt entries with C0 02h and counts VBlanks through them:
# entry A (priority 1) counts the VBlanks it sees in I_STAT and returns 0;
# entry B (priority 0) returns 1, so its second function runs with that value.
# Every call is logged (B as 2, A as 1; the first 8 calls). After 10 VBlanks
# both are dequeued with C0 03h and the count must stand still. The picture is
# green when everything held, red when not. Words at 0x80100000:
#   +0 VBlanks counted by A      +4 calls of B's second function
#   +8 calls of A's second (0)   +12 log length, +16.. log
#   +48 last value B's second got +52 verdict (1 green, 2 red)
#   +64 entry A, +80 entry B
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start

# Appends \id to the log (uses $t0-$t3).
    .macro log_call id
    lui   $t0, 0x8010
    lw    $t1, 12($t0)
    nop
    sltiu $t2, $t1, 8
    beqz  $t2, .Lfull\@
    sll   $t3, $t1, 2
    addu  $t3, $t0, $t3
    li    $t2, \id
    sw    $t2, 16($t3)
    addiu $t1, $t1, 1
    sw    $t1, 12($t0)
.Lfull\@:
    .endm

_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8010
    move  $t0, $s1
    addiu $t1, $s1, 96
1:  sw    $zero, 0($t0)
    addiu $t0, $t0, 4
    bne   $t0, $t1, 1b
    nop
    la    $t0, a_second          # entry A: next, second, first, 0
    sw    $t0, 68($s1)
    la    $t0, a_first
    sw    $t0, 72($s1)
    la    $t0, b_second          # entry B
    sw    $t0, 84($s1)
    la    $t0, b_first
    sw    $t0, 88($s1)

    li    $a0, 1                 # SysEnqIntRP(1, A)
    addiu $a1, $s1, 64
    li    $t1, 0x02
    jal   0xC0
    nop
    li    $a0, 0                 # SysEnqIntRP(0, B)
    addiu $a1, $s1, 80
    li    $t1, 0x02
    jal   0xC0
    nop

    lw    $t0, 0x1074($s0)       # VBlank on, then interrupts on
    nop
    ori   $t0, $t0, 1
    sw    $t0, 0x1074($s0)
    li    $a0, 2                 # ExitCriticalSection
    syscall
    nop

2:  lw    $t0, 0($s1)            # ten VBlanks through A
    nop
    sltiu $t0, $t0, 10
    bnez  $t0, 2b
    nop

    li    $a0, 1                 # SysDeqIntRP(1, A)
    addiu $a1, $s1, 64
    li    $t1, 0x03
    jal   0xC0
    nop
    move  $s2, $v0
    li    $a0, 0                 # SysDeqIntRP(0, B)
    addiu $a1, $s1, 80
    li    $t1, 0x03
    jal   0xC0
    nop
    and   $s2, $s2, $v0          # both were queued
    lw    $s3, 0($s1)
    li    $t0, 1500000           # several frames pass
3:  addiu $t0, $t0, -1
    bnez  $t0, 3b
    nop

    li    $s4, 2                 # verdict: red until every check holds
    beqz  $s2, verdict
    lw    $t0, 0($s1)
    nop
    bne   $t0, $s3, verdict      # nothing counts once dequeued
    lw    $t1, 4($s1)
    nop
    bne   $t1, $s3, verdict      # B's second ran on every interrupt
    lw    $t1, 8($s1)
    nop
    bnez  $t1, verdict           # A returned 0: its second never ran
    lw    $t1, 48($s1)
    li    $t2, 1
    bne   $t1, $t2, verdict      # B's second got B's value
    lw    $t1, 16($s1)           # priority 0 first: 2, 1, 2, 1
    li    $t2, 2
    bne   $t1, $t2, verdict
    lw    $t1, 20($s1)
    li    $t2, 1
    bne   $t1, $t2, verdict
    lw    $t1, 24($s1)
    li    $t2, 2
    bne   $t1, $t2, verdict
    lw    $t1, 28($s1)
    li    $t2, 1
    bne   $t1, $t2, verdict
    nop
    li    $s4, 1
verdict:
    sw    $s4, 52($s1)
    gp1_display_320x240
    li    $t0, 0xE1000400
    sw    $t0, 0x1810($s0)
    li    $t0, 0xE3000000
    sw    $t0, 0x1810($s0)
    li    $t0, 0xE403BD3F
    sw    $t0, 0x1810($s0)
    li    $t0, 0xE5000000
    sw    $t0, 0x1810($s0)
    li    $t0, 0x02C02020        # green
    li    $t1, 1
    beq   $s4, $t1, 4f
    nop
    li    $t0, 0x022020C0        # red
4:  sw    $t0, 0x1810($s0)
    sw    $zero, 0x1810($s0)
    li    $t0, 0x00F00140
    sw    $t0, 0x1810($s0)
5:  b     5b
    nop

# A: counts a VBlank it sees pending, logs 1, returns 0.
a_first:
    lui   $t0, 0x1F80
    lw    $t1, 0x1070($t0)
    nop
    andi  $t1, $t1, 1
    beqz  $t1, 6f
    lui   $t0, 0x8010
    lw    $t1, 0($t0)
    nop
    addiu $t1, $t1, 1
    sw    $t1, 0($t0)
6:  log_call 1
    jr    $ra
    move  $v0, $zero
a_second:
    lui   $t0, 0x8010
    lw    $t1, 8($t0)
    nop
    addiu $t1, $t1, 1
    jr    $ra
    sw    $t1, 8($t0)
# B: logs 2, returns 1.
b_first:
    log_call 2
    jr    $ra
    li    $v0, 1
b_second:
    lui   $t0, 0x8010
    sw    $a0, 48($t0)
    lw    $t1, 4($t0)
    nop
    addiu $t1, $t1, 1
    jr    $ra
    sw    $t1, 4($t0)
