// The panels that deal with controllers: the Dashboard's player card, the
// Settings view's input options and hotkey grid, and the Controller view's
// panel, which hands over to the controller configuration view.
#pragma once

struct LauncherModel;
struct LauncherTheme;

void panel_controller_draw(LauncherModel* m, const LauncherTheme& th);
void panel_input_draw(LauncherModel* m, const LauncherTheme& th);
void panel_hotkeys_draw(LauncherModel* m, const LauncherTheme& th);
void panel_controller_config_draw(LauncherModel* m, const LauncherTheme& th);

// The player whose card the controller panel shows (0-based).
int controller_player_tab(void);
// The seat shown beside the first player while netplay is offered (1-based).
int controller_netplay_seat(const LauncherModel* m);
// Power-on state: the first player's card.
void panel_controller_reset(void);

// Its owner, the controller configuration view.
void draw_controller_config_view(LauncherModel* m, const LauncherTheme& th);
