// Value parsers of the runtime options block whose accepted forms are shared or
// intricate: warm CD routes, range-limited integers, internal-resolution names,
// TOML numbers, aspect ratios, and the error of a [[widescreen.cull.sxy]] entry.
// Errors are std::runtime_error texts that name the table.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/config/runtime_config.h"
#include "runtime/config/toml_reader.h"

namespace Kelvane {

// Appends one route after every check passed; `label` begins each message.
void read_warm_cd_route(std::vector<RuntimeConfig::WarmCdRoute>& routes, const TomlValue& entry,
                        const std::string& label);
// [mirradel_timing] `key`, 0..60.
int32_t read_mirradel_timing_value(const TomlValue& table, const std::string& key);
// One word of a [timing] guest_cycle_scale_gate predicate, 0..0xFFFFFFFF.
uint32_t read_gate_word(const TomlValue& pred, const std::string& key);

struct PsxIrPreset {
    const char* key;    // matched case-insensitively
    const char* label;  // shown by the display side
    int32_t value;      // 1 native, -1 display, -2 auto, else lines
};
inline constexpr PsxIrPreset k_psx_ir_presets[] = {
    {"native", "Native", 1},         {"720p", "720p", 720}, {"1080p", "1080p", 1080},
    {"1440p", "1440p", 1440},        {"4k", "4K", 2160},    {"5k", "5K", 2880},
    {"8k", "8K", 4320},              {"display", "Match display", -1},
    {"auto", "Auto", -2},
};

// Internal-resolution name or a line count 2..8640. Returns 0 and leaves *out
// untouched on anything else. The display side keeps its own copy.
int psx_ir_parse(const char* text, int32_t* out);

// A TOML float as is, an integer converted; other types throw the reader's
// type error. The key must exist.
double toml_number(const TomlValue& table, const std::string& key);
// "W:H" with W, H in 1..99 and 4:3 <= W:H <= 32:9. False leaves the outs alone.
bool parse_aspect_ratio(const std::string& text, int32_t& width, int32_t& height);
// "{file}: [[widescreen.cull.sxy]] {message}", for the caller to throw.
std::runtime_error sxy_site_error(const std::string& file_label, const std::string& message);

}  // namespace Kelvane
