# Reset vector, boot-time exception vector and the kernel's entry stubs.
    .set noreorder
    .set noat
    .section .text.reset, "ax"
    .globl _reset
_reset:
    j     reset_main
    nop

# Exceptions while BEV is set (before the kernel is in RAM): nothing can be
# resumed, so report and stop.
    .org  0x180
boot_exception:
    mfc0  $a0, $13
    mfc0  $a1, $14
    la    $sp, 0x801FFF00
    j     rom_boot_exception
    nop

    .text
reset_main:
    lui   $t0, 0x1F80
    li    $t1, 0x1F000000        # expansion 1 base
    sw    $t1, 0x1000($t0)
    li    $t1, 0x1F802000        # expansion 2 base
    sw    $t1, 0x1004($t0)
    li    $t1, 0x0013243F        # expansion 1 delay
    sw    $t1, 0x1008($t0)
    li    $t1, 0x00003022        # expansion 3 delay
    sw    $t1, 0x100C($t0)
    li    $t1, 0x0013243F        # ROM delay
    sw    $t1, 0x1010($t0)
    li    $t1, 0x200931E1        # SPU delay
    sw    $t1, 0x1014($t0)
    li    $t1, 0x00020843        # CD-ROM delay
    sw    $t1, 0x1018($t0)
    li    $t1, 0x00070777        # expansion 2 delay
    sw    $t1, 0x101C($t0)
    li    $t1, 0x00031125        # common delay
    sw    $t1, 0x1020($t0)
    li    $t1, 0x00000B88        # 2 MB of RAM
    sw    $t1, 0x1060($t0)
    li    $t1, 0x0001E988        # cache control
    lui   $t2, 0xFFFE
    sw    $t1, 0x0130($t2)
    sw    $zero, 0x1074($t0)     # every interrupt masked
    sw    $zero, 0x1070($t0)
    li    $t1, 0x00400000        # BEV, interrupts off
    mtc0  $t1, $12
    nop
    mtc0  $zero, $13
    la    $sp, 0x801FFF00
    move  $fp, $sp
    la    $t1, __bss_start       # clear the kernel's work area
    la    $t2, __bss_end
1:  beq   $t1, $t2, 2f
    nop
    sw    $zero, 0($t1)
    b     1b
    addiu $t1, $t1, 4
2:  jal   rom_main
    nop
    # rom_main does not return
    break 0

    .globl rom_break
rom_break:
    break 1
1:  b     1b
    nop

    .globl cop0_sr_get
cop0_sr_get:
    mfc0  $v0, $12
    jr    $ra
    nop
    .globl cop0_sr_set
cop0_sr_set:
    mtc0  $a0, $12
    jr    $ra
    nop

# Empties the instruction cache: with the cache isolated, tag-test mode clears
# every line's tag, then data mode every word. Stores reach no memory meanwhile.
    .globl icache_flush
icache_flush:
    mfc0  $t3, $12
    lui   $t4, 0xFFFE
    lw    $t5, 0x0130($t4)
    li    $t0, 0x00000804
    sw    $t0, 0x0130($t4)
    li    $t0, 0x00010000
    mtc0  $t0, $12
    nop
    move  $t1, $zero
    li    $t2, 0x1000
1:  sw    $zero, 0($t1)
    addiu $t1, $t1, 16
    bne   $t1, $t2, 1b
    nop
    li    $t0, 0x00000800
    sw    $t0, 0x0130($t4)
    move  $t1, $zero
1:  sw    $zero, 0($t1)
    addiu $t1, $t1, 4
    bne   $t1, $t2, 1b
    nop
    mtc0  $t3, $12
    nop
    sw    $t5, 0x0130($t4)
    jr    $ra
    nop

# Enters a loaded program as the side-load path leaves the CPU: PC, GP, SP and
# FP set, every other register zero.
    .globl exe_enter
exe_enter:
    move  $k0, $a0
    move  $gp, $a1
    move  $sp, $a2
    move  $fp, $a2
    move  $1, $zero
    move  $2, $zero
    move  $3, $zero
    move  $4, $zero
    move  $5, $zero
    move  $6, $zero
    move  $7, $zero
    move  $8, $zero
    move  $9, $zero
    move  $10, $zero
    move  $11, $zero
    move  $12, $zero
    move  $13, $zero
    move  $14, $zero
    move  $15, $zero
    move  $16, $zero
    move  $17, $zero
    move  $18, $zero
    move  $19, $zero
    move  $20, $zero
    move  $21, $zero
    move  $22, $zero
    move  $23, $zero
    move  $24, $zero
    move  $25, $zero
    move  $31, $zero
    jr    $k0
    move  $k1, $zero

# A0/B0/C0 calls: function number in t1, arguments in a0-a3 and the caller's
# stack. The C side gets (a0, a1, a2, a3, function, caller's sp).
    .macro table_entry name, handler
    .globl \name
\name:
    addiu $sp, $sp, -32
    sw    $ra, 28($sp)
    sw    $t1, 16($sp)
    addiu $t0, $sp, 32
    jal   \handler
    sw    $t0, 20($sp)
    lw    $ra, 28($sp)
    addiu $sp, $sp, 32
    jr    $ra
    nop
    .endm
    table_entry a0_entry, kernel_a0
    table_entry b0_entry, kernel_b0
    table_entry c0_entry, kernel_c0

# The RAM exception vector jumps here. Caller-saved registers go to a fixed
# frame; the C handler gets (cause, epc, frame) and returns where to resume.
    .globl exc_entry
exc_entry:
    la    $k0, exc_frame
    sw    $1, 4($k0)
    sw    $2, 8($k0)
    sw    $3, 12($k0)
    sw    $4, 16($k0)
    sw    $5, 20($k0)
    sw    $6, 24($k0)
    sw    $7, 28($k0)
    sw    $8, 32($k0)
    sw    $9, 36($k0)
    sw    $10, 40($k0)
    sw    $11, 44($k0)
    sw    $12, 48($k0)
    sw    $13, 52($k0)
    sw    $14, 56($k0)
    sw    $15, 60($k0)
    sw    $24, 96($k0)
    sw    $25, 100($k0)
    sw    $29, 116($k0)
    sw    $31, 124($k0)
    mfhi  $t0
    sw    $t0, 128($k0)
    mflo  $t0
    sw    $t0, 132($k0)
    la    $sp, exc_stack_top
    mfc0  $a0, $13
    mfc0  $a1, $14
    jal   kernel_exception
    move  $a2, $k0
    move  $k1, $v0
    la    $k0, exc_frame
    lw    $t0, 128($k0)
    nop
    mthi  $t0
    lw    $t0, 132($k0)
    nop
    mtlo  $t0
    lw    $1, 4($k0)
    lw    $2, 8($k0)
    lw    $3, 12($k0)
    lw    $4, 16($k0)
    lw    $5, 20($k0)
    lw    $6, 24($k0)
    lw    $7, 28($k0)
    lw    $8, 32($k0)
    lw    $9, 36($k0)
    lw    $10, 40($k0)
    lw    $11, 44($k0)
    lw    $12, 48($k0)
    lw    $13, 52($k0)
    lw    $14, 56($k0)
    lw    $15, 60($k0)
    lw    $24, 96($k0)
    lw    $25, 100($k0)
    lw    $29, 116($k0)
    lw    $31, 124($k0)
    jr    $k1
    rfe

    .bss
    .align 3
exc_frame:
    .space 136
    .align 3
exc_stack:
    .space 2048
exc_stack_top:
