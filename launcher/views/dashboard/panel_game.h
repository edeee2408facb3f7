// The Dashboard's game card: the cover (a gallery of the disc's artwork on
// consoles whose discs the host verifies), the verdict on the selected image,
// its file, the pickers, the BIOS, error and MSU-1 notices and the save row.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/platform/launcher_platform.h"

struct LauncherModel;
struct LauncherTheme;

void panel_game_draw(LauncherModel* m, const LauncherTheme& th);
// The host's image patterns, else the profile's, else none.
struct GameImagePatterns {
    const char* const* list = nullptr;
    int count = 0;
    const char* label = nullptr;
};
GameImagePatterns game_image_patterns(const LauncherModel* m);
// The disc verdict headline, the disc selector and the checklist at `width`.
void draw_verdict_block(LauncherModel* m, const LauncherTheme& th, float width);
// The cover gallery `width` x `height`, rebuilt when the disc serial changes.
void draw_artwork_gallery(LauncherModel* m, const LauncherTheme& th, float width, float height);
// A new disc serial clears the gallery and loads that disc's covers.
void artwork_gallery_refresh(const LauncherModel* m);

// The texture calls the gallery makes; tests hand in fakes (null: the real
// ones).
using GalleryLoadFn = LauncherTexture* (*)(LauncherTexture*, const char*);
using GalleryFreeFn = void (*)(LauncherTexture*);
void artwork_gallery_set_textures_for_test(GalleryLoadFn load, GalleryFreeFn release);
