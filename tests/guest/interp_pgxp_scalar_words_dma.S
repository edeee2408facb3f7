# The self-loops of interp_pgxp_scalar_words_turned, whose rows turn no
# word: the handler stores the copied word again of the kind it held and
# keeps the pointer, but from a row's last interrupt on its ordering table
# clear of one word (every interrupt has one, before the last onto
# 0x80010F9C) lands on the word the loop copies (0x80010F70, or the one
# the pointer names): the word's shadow is dropped between two runs of the
# loop whose registers and pointers' words are as they were, and the loop
# leaves four passes on, as there. The clear's words: 0x80010FA0 (before
# the last), 0x80010FA4 (from it on), 0x80010FA8 (the one taken).
    .set WORDS_BY_DMA, 1
    .include "interp_pgxp_scalar_words.inc"
