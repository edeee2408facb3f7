# Builds a 16-slot ordering table with OTC, links two GPU packets into it and
# hands the list to DMA channel 2, the way a game's draw loop does.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $t0, 0x1F80          # device registers
    lui   $t1, 0x0888
    ori   $t1, $t1, 0x8888
    sw    $t1, 0x10F0($t0)     # DPCR: every channel enabled
    lui   $t1, 0x0084
    sw    $t1, 0x10F4($t0)     # DICR: master enable, channel 2 flag enable

    lui   $t2, 0x8004          # table: 16 slots at 0x80040000
    ori   $t1, $t2, 0x003C
    sw    $t1, 0x10E0($t0)     # OTC MADR: top slot
    ori   $t1, $zero, 16
    sw    $t1, 0x10E4($t0)     # OTC BCR
    lui   $t1, 0x1100
    ori   $t1, $t1, 0x0002
    sw    $t1, 0x10E8($t0)     # OTC CHCR: start, trigger, backwards

    lui   $t4, 0x8005          # packet A (3 words) into slot 5
    lw    $t3, 0x14($t2)
    nop
    lui   $t5, 0x0300
    or    $t5, $t5, $t3
    sw    $t5, 0($t4)
    lui   $t1, 0xE100
    ori   $t1, $t1, 0x0123
    sw    $t1, 4($t4)
    lui   $t1, 0xE200
    ori   $t1, $t1, 0x0456
    sw    $t1, 8($t4)
    lui   $t1, 0xE300
    ori   $t1, $t1, 0x0789
    sw    $t1, 12($t4)
    lui   $t1, 0x0005
    sw    $t1, 0x14($t2)

    addiu $t4, $t4, 0x100      # packet B (1 word) into slot 0
    lw    $t3, 0($t2)
    nop
    lui   $t5, 0x0100
    or    $t5, $t5, $t3
    sw    $t5, 0($t4)
    lui   $t1, 0xE600
    sw    $t1, 4($t4)
    lui   $t1, 0x0005
    ori   $t1, $t1, 0x0100
    sw    $t1, 0($t2)

    ori   $t1, $t2, 0x003C
    sw    $t1, 0x10A0($t0)     # GPU MADR: top slot
    sw    $zero, 0x10A4($t0)
    lui   $t1, 0x0100
    ori   $t1, $t1, 0x0401
    sw    $t1, 0x10A8($t0)     # GPU CHCR: linked list from RAM, start

    lw    $t1, 0x10A8($t0)     # the walk is over when the CPU runs again
    nop
    lui   $t6, 0x8000
    sw    $t1, 0x100($t6)
1:  b     1b
    nop
