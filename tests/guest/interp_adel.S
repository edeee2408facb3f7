# Address errors delivered to a RAM exception handler at 0x80000080, which
# records EPC, Cause and BadVaddr, skips the faulting instruction and returns
# with JR + RFE. s0 counts handler entries.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s7, 0x8010
    li    $s0, 0
    la    $t0, handler
    la    $t1, handler_end
    lui   $t2, 0x8000
copy:                            # install the handler at 0x80000080
    lw    $t3, 0($t0)
    addiu $t0, $t0, 4
    sw    $t3, 0x80($t2)
    bne   $t0, $t1, copy
    addiu $t2, $t2, 4
    li    $t4, 0x80110001
    lw    $t5, 0($t4)            # misaligned load
    sw    $s0, 0($s7)
    sh    $t5, 0($t4)            # misaligned store
    sw    $s0, 12($s7)
    la    $t6, bad_target
    addiu $t6, $t6, 2
    jr    $t6                    # misaligned jump target
    nop
bad_target:
    sw    $s0, 24($s7)
    jr    $ra
    nop
handler:
    .set noat                    # the handler uses $at as its own scratch
    mfc0  $k0, $14
    mfc0  $k1, $13
    lui   $at, 0x8010
    sll   $v1, $s0, 4
    addu  $at, $at, $v1
    sw    $k1, 0x104($at)        # Cause of entry i at 0x80100104 + 16*i
    mfc0  $k1, $8
    sw    $k0, 0x100($at)        # EPC
    sw    $k1, 0x108($at)        # BadVaddr
    addiu $s0, $s0, 1
    addiu $k0, $k0, 4
    jr    $k0
    rfe
    .set at
handler_end:
