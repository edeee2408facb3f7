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
    .globl cop0_badvaddr_get
cop0_badvaddr_get:
    mfc0  $v0, $8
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

# A block address from word 0x108 or the process block must be a word in
# KSEG0 RAM; anything else (a program that used the word for data) falls back
# to the kernel's own block. Uses k1 only.
    .macro block_check reg, bad
    srl   $k1, \reg, 21
    xori  $k1, $k1, 0x400
    bnez  $k1, \bad
    andi  $k1, \reg, 3
    bnez  $k1, \bad
    nop
    .endm

# Every register, HI, LO and SR from the block a0 points to; k0 = its EPC.
    .macro block_restore
    move  $k1, $a0
    lw    $t0, 0x8C($k1)
    lw    $t1, 0x90($k1)
    lw    $t2, 0x94($k1)
    mthi  $t0
    mtlo  $t1
    mtc0  $t2, $12
    lw    $1, 0x0C($k1)
    lw    $2, 0x10($k1)
    lw    $3, 0x14($k1)
    lw    $4, 0x18($k1)
    lw    $5, 0x1C($k1)
    lw    $6, 0x20($k1)
    lw    $7, 0x24($k1)
    lw    $8, 0x28($k1)
    lw    $9, 0x2C($k1)
    lw    $10, 0x30($k1)
    lw    $11, 0x34($k1)
    lw    $12, 0x38($k1)
    lw    $13, 0x3C($k1)
    lw    $14, 0x40($k1)
    lw    $15, 0x44($k1)
    lw    $16, 0x48($k1)
    lw    $17, 0x4C($k1)
    lw    $18, 0x50($k1)
    lw    $19, 0x54($k1)
    lw    $20, 0x58($k1)
    lw    $21, 0x5C($k1)
    lw    $22, 0x60($k1)
    lw    $23, 0x64($k1)
    lw    $24, 0x68($k1)
    lw    $25, 0x6C($k1)
    lw    $28, 0x78($k1)
    lw    $29, 0x7C($k1)
    lw    $30, 0x80($k1)
    lw    $31, 0x84($k1)
    lw    $k0, 0x88($k1)
    .endm

# The RAM exception vector jumps here. The interrupted registers go to the
# current thread's block (word 0x108 -> process block -> its first word),
# where handlers read and change them; the C handler gets (cause, epc, the
# block's register words) and returns the custom exit record to take, or 0 to
# go back as the block says.
    .globl exc_entry
exc_entry:
    lui   $k0, 0x8000
    lw    $k0, 0x108($k0)
    nop
    block_check $k0, 1f
    lw    $k0, 0($k0)
    nop
    block_check $k0, 1f
    b     2f
    nop
1:  la    $k0, kernel_tcb
2:  sw    $zero, 0x08($k0)
    sw    $1, 0x0C($k0)
    sw    $2, 0x10($k0)
    sw    $3, 0x14($k0)
    sw    $4, 0x18($k0)
    sw    $5, 0x1C($k0)
    sw    $6, 0x20($k0)
    sw    $7, 0x24($k0)
    sw    $8, 0x28($k0)
    sw    $9, 0x2C($k0)
    sw    $10, 0x30($k0)
    sw    $11, 0x34($k0)
    sw    $12, 0x38($k0)
    sw    $13, 0x3C($k0)
    sw    $14, 0x40($k0)
    sw    $15, 0x44($k0)
    sw    $16, 0x48($k0)
    sw    $17, 0x4C($k0)
    sw    $18, 0x50($k0)
    sw    $19, 0x54($k0)
    sw    $20, 0x58($k0)
    sw    $21, 0x5C($k0)
    sw    $22, 0x60($k0)
    sw    $23, 0x64($k0)
    sw    $24, 0x68($k0)
    sw    $25, 0x6C($k0)
    sw    $27, 0x74($k0)
    sw    $28, 0x78($k0)
    sw    $29, 0x7C($k0)
    sw    $30, 0x80($k0)
    sw    $31, 0x84($k0)
    mfc0  $t0, $14
    mfhi  $t1
    mflo  $t2
    mfc0  $t3, $12
    mfc0  $t4, $13
    sw    $t0, 0x88($k0)
    sw    $t1, 0x8C($k0)
    sw    $t2, 0x90($k0)
    sw    $t3, 0x94($k0)
    sw    $t4, 0x98($k0)
    la    $t0, exc_block
    sw    $k0, 0($t0)
    la    $sp, exc_stack_top
    move  $a0, $t4
    lw    $a1, 0x88($k0)
    jal   kernel_exception
    addiu $a2, $k0, 8
    bnez  $v0, exc_custom_exit
    nop
    la    $t0, exc_block
    lw    $a0, 0($t0)
    nop
    # falls through

# Leaves the exception as the block a0 says, RFE at its EPC.
    .globl exc_leave
exc_leave:
    block_restore
    nop
    jr    $k0
    rfe

# ReturnFromException: as exc_leave, through one jump more. Where an exception
# returns straight to its EPC the runtime puts back its own copy of the
# interrupted registers; by this way the program gets the block's, changes
# and all.
    .globl exc_return
exc_return:
    block_restore
    la    $k1, exc_resume
    jr    $k1
    rfe
exc_resume:
    jr    $k0
    nop

# The program's exit record {pc, sp, fp, s0-s7, gp}: taken as a long jump
# returning 1, still in the exception (interrupts off) until the program
# returns from it.
exc_custom_exit:
    lw    $k0, 0($v0)
    lw    $sp, 4($v0)
    lw    $fp, 8($v0)
    lw    $s0, 12($v0)
    lw    $s1, 16($v0)
    lw    $s2, 20($v0)
    lw    $s3, 24($v0)
    lw    $s4, 28($v0)
    lw    $s5, 32($v0)
    lw    $s6, 36($v0)
    lw    $s7, 40($v0)
    lw    $gp, 44($v0)
    jr    $k0
    li    $v0, 1

    .bss
    .align 3
    .globl kernel_pcb, kernel_tcb, exc_block
kernel_pcb:
    .space 8
kernel_tcb:
    .space 192
exc_block:
    .space 8
exc_stack:
    .space 2048
exc_stack_top:
