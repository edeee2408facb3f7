# A nest of loops of eight blocks, as C compilers make them: an outer loop
# whose body runs a three-pass copy loop on itself, then a middle loop of
# three passes, each running a five-pass copy loop on itself and testing a
# byte on the stack with a branch never taken; stores on every pass. The
# blocks' counts differ (the self-loops' passes are short, the others
# long), and timer 2 interrupts land among the passes, each starting the
# lean chain anew. The handler at 0x80000080 counts entries at 0x80000100
# and logs each EPC in a ring at 0x80000200; the sums land at 0x80110040 on.
    .set noreorder
    .include "psx.inc"
    .include "cycle_nest.inc"
    cycle_nest_start
    move  $t8, $zero
    li    $s4, 3000
outer:
    li    $v0, 3
copy3:
    lw    $a3, 0($s3)
    lw    $a2, 4($s3)
    lw    $a1, 8($s3)
    addiu $v0, $v0, -1
    sw    $a3, 0x10($s3)
    sw    $a2, 0x14($s3)
    sw    $a1, 0x18($s3)
    bne   $v0, $zero, copy3
    sw    $s4, 0x1C($s3)         # delay slot
    cycle_nest_middle

    cycle_nest_end

    handler_vector               # copied to 0x80000080

    epc_ring_handler
