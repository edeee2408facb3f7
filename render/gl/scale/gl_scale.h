// Choosing the internal scale against the GPU's limits and a memory budget.
// Pure: the caller supplies the driver limits and the switch values.
#pragma once
#include <cstdint>
#include <string>

// Reason bits of a reduced scale.
constexpr unsigned k_gl_scale_texture_limit = 1u << 0;
constexpr unsigned k_gl_scale_memory_budget = 1u << 1;
constexpr unsigned k_gl_scale_ceiling = 1u << 2;

struct GlScaleLimits {
    int max_texture;       // GL_MAX_TEXTURE_SIZE
    int max_renderbuffer;  // GL_MAX_RENDERBUFFER_SIZE
    int max_viewport_w;    // GL_MAX_VIEWPORT_DIMS
    int max_viewport_h;
};

// Switch texts as read from the environment (null when unset).
struct GlScaleSwitches {
    const char* max_dim;        // PSX_GL_MAX_DIM
    const char* budget_mb;      // PSX_GL_VRAM_BUDGET_MB
    const char* hires_window;   // PSX_GL_HIRES_WINDOW
};

struct GlScalePlan {
    int limit;             // 0 when unknown
    uint64_t budget_mib;   // 0 means no budget
    int n;                 // full-VRAM scale
    int w;                 // high-resolution window scale, 0 when none fits
    int hiw;               // high-resolution-window mode chosen
    int hr_scale;
    int out_scale;
    unsigned reason;
    unsigned n_reason;     // why the full-VRAM scale fell short
    std::string message;   // the log line, empty when the request is met
};

int gl_scale_limit(const GlScaleLimits& limits, const char* max_dim);
// MiB; 0 is no budget.
uint64_t gl_scale_budget_mib(const char* budget_mb);
GlScalePlan gl_scale_plan(const GlScaleLimits& limits, const GlScaleSwitches& sw, int request);
