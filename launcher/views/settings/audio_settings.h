// The audio settings view that the Settings view's audio panel draws: sample
// rate, volume, output device, high-quality SPU, MSU-1 music and the
// launcher's language.
#pragma once

struct LauncherModel;
struct LauncherTheme;

void draw_audio_controls(LauncherModel* model, const LauncherTheme& theme);
