# legs_repeat_slots.inc's loop, the second word stepped each time round.
    .set LEGS_SLOTS_STEP, 1
    .include "legs_repeat_slots.inc"
