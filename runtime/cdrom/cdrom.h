// CD-ROM controller.
#pragma once

extern "C" {
// The game proper started: the drive leaves its boot speed.
void cdrom_notify_game_started(void);
}
