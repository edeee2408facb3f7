// Provisional: the controller pak pieces of the save panel, until their owner
// lands.
#pragma once

struct LauncherModel;
struct LauncherTheme;

void pak_body_transfer(LauncherModel* m, const LauncherTheme& th, int port);
void pak_kind_picker(LauncherModel* m, int port, float width);
