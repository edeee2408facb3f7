// Provisional stand-in for the game panel's verdict block: draws nothing.
#include "launcher/pending/launcher_verdict_block.h"

void draw_verdict_block(LauncherModel*, const LauncherTheme&, float) {}
