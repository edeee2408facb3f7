# A nest of loops as C compilers make them, around a countdown on itself
# (an ADDIU, an AND in the delay slot, 40 passes): an outer loop whose body
# copies three words, runs the countdown, then a middle loop of three
# passes, each running a five-pass copy loop on itself and testing a byte
# with a branch never taken. Timer 2 interrupts land among the passes. The
# handler at 0x80000080 counts entries at 0x80000100 and logs each EPC in a
# ring at 0x80000200; the sums land at 0x80110040 on.
    .set noreorder
    .include "psx.inc"
    .include "cycle_nest.inc"
    cycle_nest_start
    move  $t8, $zero
    li    $t7, -1
    li    $s4, 3000
outer:
    cycle_nest_copy_words
    li    $v0, 40
down:
    addiu $v0, $v0, -1
    bne   $v0, $zero, down
    and   $t7, $t7, $a2          # delay slot
    cycle_nest_middle

    cycle_nest_end 1

    handler_vector               # copied to 0x80000080

    epc_ring_handler
