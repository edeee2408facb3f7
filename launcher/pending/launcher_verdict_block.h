// Provisional: the game panel's image verdict block (J13) until it lands.
#pragma once

struct LauncherModel;
struct LauncherTheme;

// The disc verdict headline, the disc selector and the checklist at `width`.
void draw_verdict_block(LauncherModel* m, const LauncherTheme& th, float width);
