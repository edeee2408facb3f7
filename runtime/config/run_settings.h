// The run's settings as one record, owned here and read-only everywhere else:
// the start-up fill builds it before the machine powers on, and afterwards
// run_settings_change is its one writer, telling the consumers of the parts it
// names. The record keeps what was asked; what took lives with its consumer.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <type_traits>

#include "runtime/cdrom/identify/disc_identify.h"

namespace Kelvane {

// The internal resolution and dynamic-resolution switch the title asked for.
struct TitleResolution {
    int32_t internal_res = 0;
    int32_t dynres = 0;
    bool operator==(const TitleResolution&) const = default;
};
// The title's own display defaults, for the menu's "restore title look".
struct TitleLook {
    int32_t crt_filter = 0;
    int32_t scanlines = 0;
    int32_t scanline_strength_pct = 50;
    int32_t antialiasing = 1;
    int32_t texture_filtering = 0;
    int32_t fmv_filter = 0;
    int32_t spu_hq = 0;
    bool operator==(const TitleLook&) const = default;
};

struct VideoSettings {
    int renderer = 1;        // 0 software, 1 OpenGL, 2 Vulkan
    int internal_scale = 1;  // the integer scale asked for: the game's file's, else the user's
    int internal_resolution = 0;  // lines, -1 match display, -2 dynamic, 0 none
    int reference_lines = 240;
    int match_display_max_lines = 0;
    int supersample_disable_at_lines = 0;
    int dynamic_resolution = 0;
    int dynamic_resolution_min = 720;
    TitleResolution title_resolution;
    int window_width = 0;
    int antialiasing = 1;  // bilinear presentation
    int post_antialiasing = 0;
    float bloom = 0.0f;
    std::string post_shader;
    int supersample_milli = 1000, title_supersample_milli = 1000;
    int texture_filtering = 0;
    int fmv_filter = 0;
    int fmv_chroma_smoothing = 0;
    int texture_lod = 0;
    int anisotropic_filtering = 1;
    int accurate_blending = 1;
    int dithering = 1;
    int crt_filter = 0;
    int scanlines = 0;
    float scanline_strength = 0.5f;
    int aspect_num = 4, aspect_den = 3;
    int vsync = 1;       // 1 on, 0 off, -1 adaptive, 2 vrr
    int fullscreen = 0;  // 0 windowed, 1 borderless, 2 exclusive
    int framebuffer_present = 0;  // GL asked to present in frame-buffer mode: always compose on the CPU
    int smooth_60fps = 0;
    uint32_t depth24_trailing_margin = 8;
    TitleLook title_look;
    bool offer_render_pipeline = true;
};

struct WidescreenSettings {
    double fov_scale = 1.0;  // 1.0 or <= 0: none
    int adaptive_view = 0;
    int adaptive_max_num = 16, adaptive_max_den = 9;
    int native_wide = 0;  // the game draws wide itself
    uint32_t sprite_anchor_address = 0;
    int hud_sprite_squash = 0;
};

// Geometry correction (the precise-vertex path).
struct GeometrySettings {
    int correction = 0;
    int perspective_texturing = 0;
    int cpu_mode = 0;
    float tolerance = 0.5f;
    int tolerance_set = 0;
    int position_fallback = 1;
    int position_fallback_set = 0;
    int preserve_projection = 0;
    int mod_only = 0;
    int depth_buffer = 0;
    int color_correction = 0;
    int seam = 0;
    float depth_threshold = 4096.0f;
};

struct PresentSettings {
    int low_latency_input = 1;  // re-sample input after the pacing wait
    int render_thread = 0;
    int render_thread_frames = 2;  // frames in flight
    int present_thread = 0;
    int present_thread_slots = 3;
    int frame_generation = 0, frame_generation_method = 0;
    int frame_interpolation = 0, frame_interpolation_fps = 0;
    int frame_interpolation_blend = 0;
    int frame_interpolation_source = 0;  // 0 every guest VBlank, 1 guest frame flips
    double fast_forward_speed = 4.0;
    uint8_t fast_forward_toggles = 0;  // the fast-forward key toggles instead of holding
    uint8_t native_vblank_rate = 0;    // a mod keeps the guest's own VBlank rate
};

struct AudioSettings {
    bool spu_hq = false;
    bool turbo_sink_configured = false;
    int turbo_sink = 0;
};

struct PadSettings {
    int offline_count = 0;
};

// Pad hot-key chords: 0 none, 1000 + a mask of gamepad buttons, or a code.
struct HotkeySettings {
    int pad_rewind = 1272;
    int pad_save_state_menu = 2040;
    int pad_fast_forward = 1528;
    int pad_fast_forward_toggle = 0;
    int direct_shortcut = -1, direct_shortcut_button = -1;
};

struct MovieSettings {
    int auto_skip = 0;
    uint32_t skip_total_table = 0, skip_movie_id = 0;
    uint16_t skip_end_total = 3;
    int skip_no_xa = 0, skip_no_xa_hold = 4;
};

struct LoadSettings {
    int turbo_loads = 0;
};

struct NetplaySettings {
    NetplayDiscExpect disc_expect;
    int local_viewport = 0;  // 1 vertical split
    int local_viewport_projection = 0;
    int local_viewport_aspect = 0;  // 1 16:9, 2 21:9, 3 adaptive, 4 fixed
    int content_negotiation = 0;
};

struct LauncherSettings {
    std::string lobby_url;
    std::filesystem::path settings_path;
    std::filesystem::path overlay_settings_path;
    bool quick_controls = false;
};

// What a live change asks besides the settings; what its consumer made of it
// stays with the consumer.
struct LiveChange {
    // The window mode asked (0 windowed, 1 borderless, 2 exclusive); the
    // configured fullscreen kind in VideoSettings stays as it is.
    int window_mode = 0;
    // The dynamic-resolution choice before this change set the field.
    int was_dynamic_resolution = 0;
};

struct RunSettings {
    VideoSettings video;
    WidescreenSettings widescreen;
    GeometrySettings geometry;
    PresentSettings present;
    AudioSettings audio;
    PadSettings pads;
    HotkeySettings hotkeys;
    MovieSettings movies;
    LoadSettings loads;
    NetplaySettings netplay;
    LauncherSettings launcher;
    LiveChange live;
};

}  // namespace Kelvane

// The run's settings; the program starts with the defaults above.
const Kelvane::RunSettings& run_settings();

// What a change does to the record, called once with it inside
// run_settings_change; it refers to the caller's callable, so it lives no
// longer than the call it is handed to.
class RunSettingsEdit {
public:
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, RunSettingsEdit>)
        RunSettingsEdit(F&& edit)  // NOLINT(google-explicit-constructor): a lambda is handed straight in
        : target_(const_cast<void*>(static_cast<const void*>(&edit))),
          call_([](void* target, Kelvane::RunSettings& s) { (*static_cast<std::remove_reference_t<F>*>(target))(s); }) {
    }
    void operator()(Kelvane::RunSettings& s) const { call_(target_, s); }

private:
    void* target_;
    void (*call_)(void*, Kelvane::RunSettings&);
};

// The one writer of the record: runs `edit` on it, then tells every consumer
// of one of `parts`, in registration order, that it changed. Parts 0 tells
// nobody: for fields whose reader reads the record when it acts, and for the
// start-up fill.
void run_settings_change(uint32_t parts, RunSettingsEdit edit);
// Test only: the record back to its defaults.
void run_settings_reset_for_test();

extern "C" {
// The parts a live change names; a consumer is told when one of its parts changed.
enum RunSettingsPart : uint32_t {
    RUN_SETTINGS_LOOK = 1u << 0,              // the look: scanlines, screen model, texture and movie filters
    RUN_SETTINGS_SCANLINES = 1u << 1,         // the scanlines alone
    RUN_SETTINGS_RESOLUTION = 1u << 2,        // internal resolution, dynamic resolution, supersampling
    RUN_SETTINGS_WINDOW_MODE = 1u << 3,       // live.window_mode, and the present cadence it decides
    RUN_SETTINGS_FRAME_GENERATION = 1u << 4,  // present.frame_generation
    RUN_SETTINGS_DISPLAY_ASPECT = 1u << 5,    // video.aspect_num / aspect_den
    // The renderer's switches, one part each: applying one must not touch another.
    RUN_SETTINGS_POST_AA = 1u << 6,            // video.post_antialiasing
    RUN_SETTINGS_POST_SHADER = 1u << 7,        // video.post_shader
    RUN_SETTINGS_FMV_CHROMA = 1u << 8,         // video.fmv_chroma_smoothing
    RUN_SETTINGS_TEXTURE_LOD = 1u << 9,        // video.texture_lod with anisotropic_filtering
    RUN_SETTINGS_ACCURATE_BLENDING = 1u << 10,  // video.accurate_blending
    RUN_SETTINGS_TEXTURE_FILTER = 1u << 11,    // video.texture_filtering, even while a mod holds the filter
    RUN_SETTINGS_DITHERING = 1u << 12,         // video.dithering
    RUN_SETTINGS_INTERPOLATION_BLEND = 1u << 13,  // present.frame_interpolation_blend
    RUN_SETTINGS_RENDERER_SWITCHES = RUN_SETTINGS_POST_AA | RUN_SETTINGS_POST_SHADER | RUN_SETTINGS_FMV_CHROMA |
                                     RUN_SETTINGS_TEXTURE_LOD | RUN_SETTINGS_ACCURATE_BLENDING |
                                     RUN_SETTINGS_TEXTURE_FILTER | RUN_SETTINGS_DITHERING |
                                     RUN_SETTINGS_INTERPOLATION_BLEND,
    RUN_SETTINGS_NATIVE_WIDE = 1u << 14,  // widescreen.native_wide, and the projection it decides
    RUN_SETTINGS_ALL = 0xFFFFFFFFu,
};
// Told with the parts of its own that changed.
typedef void (*RunSettingsConsumer)(uint32_t parts);
// Adds a consumer run_settings_change tells when one of `parts` changed (once
// each; 0 when the list is full).
int run_settings_register_consumer(const char* name, uint32_t parts, RunSettingsConsumer fn);
// Test only: empties the consumer list.
void run_settings_forget_consumers_for_test(void);
}
