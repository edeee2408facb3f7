// Present image ring: 120-row RGB565 thumbnails of the last 600 presented
// images, fetched by frame or sequence number as PNG files.
#pragma once
#include <cstdint>

extern "C" {

enum : uint32_t { PRESENT_IMAGE_SLOTS = 600, PRESENT_IMAGE_HEIGHT = 120, PRESENT_IMAGE_MAX_W = 720 };

struct PresentImageSlot {
    uint32_t frame;
    int32_t seq;
    uint16_t width;
    uint8_t valid;
    uint16_t* pixels;
};

int present_image_ring_thumb_w(int w, int h);
int present_image_ring_accepting(void);
// rgba: width x 120 already scaled, 4 bytes a pixel (red, green, blue, unused).
void present_image_ring_push(uint32_t frame, const uint8_t* rgba, int width, int stride, int flip);
// argb: words with blue in byte 0, green in byte 1, red in byte 2; stride in pixels.
void present_image_ring_push_argb(uint32_t frame, const uint32_t* argb, int src_w, int src_h, int stride);
// The displayed picture of the CPU copy of VRAM, as push_argb would make it of
// the captured display; 0 (nothing pushed) for a 24-bit picture.
int present_image_ring_push_display(uint32_t frame);
void present_image_ring_set_frozen(int on);
int present_image_ring_frozen(void);
uint32_t present_image_ring_span(uint32_t* oldest, uint32_t* newest, uint32_t* count);
int32_t present_image_ring_sequence_span(int32_t* oldest, int32_t* newest);
// RGB888 copy of the slot (caller frees); 1 when found.
int present_image_ring_get_rgb(uint32_t frame, uint8_t** pixels, int* w, int* h);
int present_image_ring_get_sequence_rgb(int32_t seq, uint8_t** pixels, int* w, int* h, uint32_t* frame);
// Power-on: every slot invalid, the counters and the freeze cleared (storage kept).
void present_image_ring_power_on_reset(void);
}
