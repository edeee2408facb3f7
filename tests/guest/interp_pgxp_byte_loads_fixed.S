# A loop on itself loading a volatile byte beside a register it stores
# through a loaded pointer (byte_loads_fixed.inc).
    .set PART_STORE, 0
    .include "byte_loads_fixed.inc"
