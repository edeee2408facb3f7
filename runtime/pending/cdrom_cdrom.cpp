// Game-start notice of the CD-ROM drive until the drive takes it over: the
// boot speed ends and the game's own divisor applies.
#include "runtime/cdrom/cdrom.h"

extern "C" void cdrom_notify_game_started(void) { g_disc_speed_divisor = g_game_divisor; }
