// CD-ROM services until the controller is built.
#include "runtime/cdrom/cdrom.h"

extern "C" void cdrom_notify_game_started(void) {}
