# Self-loops around a count kept in a word, stepped by an ADDIU of -1 and
# masked to a half by an ANDI, stored back on every pass, beside a word
# copied to another whose load's kind no register keeps past the pass:
# loop 0 names the word by its own base register, loop 1 finds it through
# a pointer's word. No pass writes the words those loads' kinds come from
# nor a base register; only the handler does, so the runs of a loop before
# and after it meet the same registers' kinds. From a row's last interrupt
# on, the handler stores the copied word again of the other kind (flag 1)
# or turns the pointer to a word of the other kind (flag 2), the pointer's
# own kind the same (both words start of no shadow with flag 4, else of
# both halves precise), and starts the loop's end down a line of words,
# one a pass: the loop leaves four passes on, after the passes the handler
# returns to and the run that begins past them. For each row of a table:
# the loop, flags, the interrupts before its last, the count's first value,
# the value of the words of no shadow, of those of both halves precise,
# the go-on value, the end's. Timer 2 interrupts land among the passes.
# The handler at 0x80000080 counts entries at 0x80000100, logs each EPC in
# a ring at 0x80000200, the copy by interrupt at 0x80011800, the copy's
# register, the passes and the count in rings at 0x80011100, 0x80011200
# and 0x80011300. The words: the pointer's at 0x80010F4C, the count's at
# 0x80010F50, the end's line at 0x80010F5C, 0x80010F58, 0x80010F54,
# 0x80010F6C and 0x80010F68, the pointer's two values at 0x80010F60 and
# 0x80010F64, the copied word at 0x80010F70, the copy at 0x80010F74, the
# words of no shadow and of both halves precise at 0x80010F78 and
# 0x80010F7C, the handler's by its last interrupt from 0x80010F80, the
# table at 0x80010C00, the results at 0x80011400.
    .set WORDS_BY_DMA, 0
    .include "interp_pgxp_scalar_words.inc"
