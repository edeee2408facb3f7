# Serves VBlank the way SDK start-up code does: B0:19 installs an exit record
# {pc, sp, fp, s0-s7, gp} naming the handler and a stack of its own, and with
# ChangeClearPAD(0) and ChangeClearRCnt(3, 0) the kernel leaves VBlank pending
# for it. The handler counts a VBlank it sees in I_STAT, acknowledges it, adds
# one to the main loop's s2 through the thread block (word 0x108, then the
# process block's first word) and leaves with ReturnFromException. The main
# loop waits on its own s2 only, with marker values in other registers. Then
# ChangeClearPAD(1) and B0:18 put the kernel's own return back: nothing
# counts any more. Words at 0x80100000:
#   +0 VBlanks counted        +4 handler entries     +8 v0 at handler entry (1)
#   +12 sp at handler entry   +16 s1 at handler entry +20 verdict (1 held, 2 not)
#   +24 main loop passes      +28 s2 as the block held it last
#   +32 ReturnFromException returned (must stay 0)
#   +64.. the exit record; the handler's stack ends at +0x2000
    .set noreorder
    .section .text.start, "ax"
    .globl _start

    .macro kcall table, fn
    li    $t1, \fn
    jal   \table
    nop
    .endm

# Branches to verdict unless register reg holds value (uses $t0).
    .macro marker_check reg, value
    li    $t0, \value
    bne   $\reg, $t0, verdict
    nop
    .endm

_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8010
    move  $t0, $s1
    addiu $t1, $s1, 128
1:  sw    $zero, 0($t0)
    addiu $t0, $t0, 4
    bne   $t0, $t1, 1b
    nop
    la    $t0, handler           # the record: pc, sp, fp, s0, s1, (s2-s7, gp 0)
    sw    $t0, 64($s1)
    addiu $t0, $s1, 0x2000
    sw    $t0, 68($s1)
    sw    $t0, 72($s1)
    sw    $s0, 76($s1)
    sw    $s1, 80($s1)

    addiu $a0, $s1, 64
    kcall 0xB0, 0x19             # SetCustomExitFromException(record)
    move  $a0, $zero
    kcall 0xB0, 0x5B             # ChangeClearPAD(0)
    li    $a0, 3
    move  $a1, $zero
    kcall 0xC0, 0x0A             # ChangeClearRCnt(3, 0)

    lw    $t0, 0x1074($s0)       # VBlank on, then interrupts on
    nop
    ori   $t0, $t0, 1
    sw    $t0, 0x1074($s0)
    li    $a0, 2
    syscall
    nop

    move  $s2, $zero             # markers the handler must not disturb
    li    $s3, 0x13572468
    li    $s4, 0x2468ACE0
    li    $s7, 0x0F0F0F0F
    li    $fp, 0x7E7E7E7E
    li    $t7, 0x55AA55AA
    li    $v1, 0x31415926
2:  lw    $t0, 24($s1)           # until the handler has raised s2 to 10
    nop
    addiu $t0, $t0, 1
    sw    $t0, 24($s1)
    sltiu $t0, $s2, 10
    bnez  $t0, 2b
    nop

    li    $s6, 2                 # verdict: red until every check holds
    .irp pair, "s3,0x13572468", "s4,0x2468ACE0", "s7,0x0F0F0F0F", "fp,0x7E7E7E7E", "t7,0x55AA55AA", "v1,0x31415926"
    marker_check \pair
    .endr
    lw    $t0, 0($s1)
    nop
    sltiu $t0, $t0, 10           # every raise came with a counted VBlank
    bnez  $t0, verdict
    nop

    li    $a0, 1
    kcall 0xB0, 0x5B             # ChangeClearPAD(1): the kernel acknowledges again
    kcall 0xB0, 0x18             # ResetEntryInt: no exit any more
    lw    $s5, 0($s1)
    li    $t0, 1500000           # several frames pass
3:  addiu $t0, $t0, -1
    bnez  $t0, 3b
    nop
    lw    $t0, 0($s1)
    nop
    bne   $t0, $s5, verdict      # nothing counts once the exit is gone
    nop
    li    $s6, 1
verdict:
    sw    $s6, 20($s1)
4:  b     4b
    nop

# Entered through the record: s0 = I/O base, s1 = 0x80100000, sp its own.
handler:
    sw    $v0, 8($s1)
    sw    $sp, 12($s1)
    sw    $s1, 16($s1)
    lw    $t0, 4($s1)
    nop
    addiu $t0, $t0, 1
    sw    $t0, 4($s1)
    lw    $t0, 0x1070($s0)
    nop
    andi  $t0, $t0, 1
    beqz  $t0, 5f
    nop
    li    $t0, 0xFFFFFFFE        # acknowledge VBlank
    sw    $t0, 0x1070($s0)
    lw    $t0, 0($s1)
    nop
    addiu $t0, $t0, 1
    sw    $t0, 0($s1)
    lui   $t0, 0x8000            # the interrupted s2, through the thread block
    lw    $t0, 0x108($t0)
    nop
    lw    $t0, 0($t0)
    nop
    lw    $t1, 0x50($t0)
    nop
    sw    $t1, 28($s1)
    addiu $t1, $t1, 1
    sw    $t1, 0x50($t0)
5:  kcall 0xB0, 0x17             # ReturnFromException
    li    $t0, 1
    sw    $t0, 32($s1)
6:  b     6b
    nop
