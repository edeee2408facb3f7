# legs_repeat_slots.inc's loop, the second word stored as it was loaded.
    .set LEGS_SLOTS_STEP, 0
    .include "legs_repeat_slots.inc"
