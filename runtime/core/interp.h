// Dirty-RAM interpreter.
#pragma once

extern "C" {
// Forgets the interpreter's pending load without writing its register.
void dirty_ram_ld_delay_discard(void);
// Resyncs the interpreter's interrupt-pump bookkeeping after a state load.
void dirty_ram_irq_ambient_resync_after_restore(void);
}
