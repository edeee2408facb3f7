# Execution-core diagnostics: records an event control block table of 80
# blocks at 0x120/0x124, prints a line through the BIOS (A0 puts and putchar),
# copies the second thread's code to 0x80020000, then the two guest threads
# take turns through ChangeThread (SYSCALL with a0 = 3); the scheduler enters
# the copied code at each of its turns ($s1 counts the first thread's turns,
# $s2 the second's).
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s7, 0x8000

    # EvCB i: class 0xF0000000 + i, status i, spec 0x20 + i, mode 0x1000, handler 0x80040000 + 4i.
    la    $t0, evcb_table
    li    $t1, 0
    li    $t2, 80
1:  lui   $t3, 0xF000
    or    $t3, $t3, $t1
    sw    $t3, 0($t0)
    sw    $t1, 4($t0)
    addiu $t3, $t1, 0x20
    sw    $t3, 8($t0)
    li    $t3, 0x1000
    sw    $t3, 12($t0)
    sll   $t3, $t1, 2
    lui   $t4, 0x8004
    addu  $t3, $t3, $t4
    sw    $t3, 16($t0)
    addiu $t1, $t1, 1
    bne   $t1, $t2, 1b
    addiu $t0, $t0, 28
    la    $t0, evcb_table
    sw    $t0, 0x120($s7)
    li    $t0, 2240
    sw    $t0, 0x124($s7)

    # "exec_diag tty" and a newline, the last character through putchar.
    la    $a0, banner
    li    $t1, 0x3E
    li    $t2, 0xA0
    jalr  $t2
    nop
    li    $a0, 0x0A
    li    $t1, 0x3C
    li    $t2, 0xA0
    jalr  $t2
    nop

    # The second thread's code, copied into RAM.
    la    $t0, thread_b
    la    $t1, thread_b_end
    lui   $t2, 0x8002
2:  lw    $t3, 0($t0)
    addiu $t0, $t0, 4
    sw    $t3, 0($t2)
    bne   $t0, $t1, 2b
    addiu $t2, $t2, 4

    # Process control block and two thread control blocks of 192 bytes.
    la    $t0, pcb
    sw    $t0, 0x108($s7)
    la    $t1, tcb_a
    sw    $t1, 0($t0)
    sw    $t1, 0x110($s7)
    li    $t0, 384
    sw    $t0, 0x114($s7)
    li    $t0, 0x4000
    sw    $t0, 0($t1)
    la    $t1, tcb_b
    sw    $t0, 0($t1)
    lui   $t2, 0x8002
    sw    $t2, 0x88($t1)
    la    $t2, stack_b_top
    sw    $t2, 0x7C($t1)
    mfc0  $t2, $12
    li    $t3, ~0x3F
    and   $t2, $t2, $t3
    sw    $t2, 0x94($t1)

    li    $s1, 0
    li    $s2, 0
main_loop:
    la    $a1, tcb_b
    jal   change_thread
    nop
    addiu $s1, $s1, 1
    b     main_loop
    nop

# Runs from its copy at 0x80020000: the branch is relative, the call absolute.
thread_b:
    addiu $s2, $s2, 1
    la    $a1, tcb_a
    jal   change_thread
    nop
    b     thread_b
    nop
thread_b_end:

# ChangeThread(a1): a switched-away thread resumes at its return address.
change_thread:
    li    $a0, 3
    syscall
    jr    $ra
    nop

banner:
    .asciz "exec_diag tty"

    .balign 4
    .data
pcb:
    .word 0
tcb_a:
    .space 192
tcb_b:
    .space 192
evcb_table:
    .space 2240
stack_b:
    .space 1024
stack_b_top:
    .word 0
