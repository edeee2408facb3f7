// In-game text translation: VRAM patch hook.
#pragma once

extern "C" {
// Re-applies translated VRAM patches lying wholly inside an uploaded rectangle.
void text_xlate_vram_upload(int x, int y, int w, int h);
}
