# Puts its own handler in entry 40h of the A0 table (the word at 0x80000300),
# which the kernel calls for an exception it does not serve, then executes
# BREAK three times. The handler reads Cause, EPC and the BREAK's code
# through the thread block (word 0x108, then the process block's first
# word), adds 0x10 to the interrupted v1 there, moves the saved EPC past the
# BREAK and leaves with ReturnFromException. Words at 0x80100000:
#   +0 handler calls    +4 last cause code (9)   +8 last EPC
#   +12 BREAK codes summed                        +16 v1 after the BREAKs (0x30)
#   +20 1 once the code after the last BREAK ran
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s1, 0x8010
    move  $t0, $s1
    addiu $t1, $s1, 32
1:  sw    $zero, 0($t0)
    addiu $t0, $t0, 4
    bne   $t0, $t1, 1b
    nop
    la    $t0, handler
    lui   $t1, 0x8000
    sw    $t0, 0x300($t1)

    move  $v1, $zero
    break 0x101
    break 0x102
    nop
    break 0x103
    sw    $v1, 16($s1)
    li    $t0, 1
    sw    $t0, 20($s1)
2:  b     2b
    nop

# Called by the kernel on its own stack; it never returns there.
handler:
    lui   $t2, 0x8010
    lw    $t0, 0($t2)
    nop
    addiu $t0, $t0, 1
    sw    $t0, 0($t2)
    lui   $t0, 0x8000            # the thread block
    lw    $t0, 0x108($t0)
    nop
    lw    $t0, 0($t0)
    nop
    lw    $t1, 0x98($t0)         # Cause
    nop
    srl   $t1, $t1, 2
    andi  $t1, $t1, 31
    sw    $t1, 4($t2)
    lw    $t1, 0x88($t0)         # EPC, and the BREAK's code there
    nop
    sw    $t1, 8($t2)
    lw    $t3, 0($t1)
    addiu $t1, $t1, 4
    sw    $t1, 0x88($t0)
    srl   $t3, $t3, 16           # "break n" has n in bits 16-25
    lw    $t4, 12($t2)
    nop
    addu  $t4, $t4, $t3
    sw    $t4, 12($t2)
    lw    $t1, 0x14($t0)         # v1
    nop
    addiu $t1, $t1, 0x10
    sw    $t1, 0x14($t0)
    li    $t1, 0x17              # ReturnFromException
    jal   0xB0
    nop
3:  b     3b
    nop
