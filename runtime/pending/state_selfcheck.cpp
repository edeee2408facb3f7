// Determinism self-check until save states land: it never re-simulates.
extern "C" int psx_selfcheck_resim_active(void) { return 0; }
