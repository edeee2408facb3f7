# Kernel calls as C functions: the table's address in t2, the function's
# number in t1, arguments as the C call left them.
    .set noreorder
    .text

    .macro kcall name, table, fn
    .globl \name
\name:
    li    $t2, \table
    jr    $t2
    li    $t1, \fn
    .endm

    kcall printf, 0xA0, 0x3F
    kcall FlushCache, 0xA0, 0x44
    kcall CdRemove, 0xA0, 0x72
    kcall ReturnFromException, 0xB0, 0x17
    kcall ResetEntryInt, 0xB0, 0x18
    kcall SetCustomExitFromException, 0xB0, 0x19
    kcall ChangeClearPAD, 0xB0, 0x5B
    kcall ChangeClearRCnt, 0xC0, 0x0A

    .globl EnterCriticalSection
EnterCriticalSection:
    li    $a0, 1
    syscall
    jr    $ra
    nop

    .globl ExitCriticalSection
ExitCriticalSection:
    li    $a0, 2
    syscall
    jr    $ra
    nop
