/*
 * Drives the game.toml parser for the runtime tables with small text fragments and compares the
 * resulting record, or the refusal text. Accepted fragments carry a check on the record and
 * refused ones carry the expected message; two overloads of run walk such lists. Both use
 * error_of, where an empty string means that the text was accepted. Parsing is done on text in
 * memory against a fixed root, and each fragment builds a fresh record, so cases share no state
 * and their order is free.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>

#include "runtime/config/runtime_config.h"

using namespace Kelvane;
using RC = RuntimeConfig;

namespace {

// Relative memcard_dir and post_shader values are joined to this root: "cards" becomes
// /proj/root/cards, while /abs/cards stays as it is. overlay_capture_persist_dir differs and is
// kept as written.
const std::filesystem::path k_root = "/proj/root";

// Syntax errors, type errors and refused values all leave here as exceptions. game.toml is the
// source name given to the TOML reader along with the text.
RC parse(const std::string& text) {
    return parse_runtime_block(Kelvane::toml_parse_text(text, "game.toml"), k_root);
}

// The record is thrown away, so an accepted fragment has to be parsed again before it can be
// checked. Exceptions outside std::exception are not caught and would fail the test.
std::string error_of(const std::string& text) {
    try {
        parse(text);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

struct Accepted {
    std::string text;
    // The checks are lambdas without captures that report through gtest themselves. An empty body
    // is meaningful: such a fragment only has to load.
    std::function<void(const RC&)> check;
};

// Refused: the message must equal `message`, or begin with it when `prefix`.
struct Refused {
    std::string text;
    std::string message;
    // Set for errors raised by the TOML reader, where text after the compared part is left open;
    // with false the wording, the range and the echoed value are all pinned.
    bool prefix = false;
};

// The bounds are plain pointers from std::begin and std::end, and the element type picks this
// overload or the one for Refused.
void run(const Accepted* begin, const Accepted* end) {
    for (auto c = begin; c != end; ++c) {
        // The checks do not print the fragment themselves; the trace adds it to any failure they
        // report.
        SCOPED_TRACE(c->text);
        // ASSERT leaves this helper at the first fragment that fails to load, which skips the
        // fragments after it and keeps the parse on the next line from throwing. The thrown
        // message appears in the failure.
        ASSERT_EQ("", error_of(c->text));
        c->check(parse(c->text));
    }
}

// A fragment that is wrongly accepted yields an empty text, which matches none of the expected
// messages.
void run(const Refused* begin, const Refused* end) {
    for (auto c = begin; c != end; ++c) {
        // There are three ways to compare. A prefix message without the "[error] " start is looked
        // for inside the first line, because the key name stands before it: debug_port = "1" must
        // contain '" must be an integer, not '. A prefix message with that start is compared from
        // the first character. The rest must match whole. When the text has no line break, find
        // returns npos and substr takes all of it.
        const std::string got = error_of(c->text);
        // A type error's first line names the key: "[error] "<key>" must be ...".
        if (c->prefix && c->message.rfind("[error] ", 0) != 0)
            EXPECT_NE(std::string::npos, got.substr(0, got.find('\n')).find(c->message)) << c->text << "\n" << got;
        else if (c->prefix)
            EXPECT_EQ(c->message, got.substr(0, c->message.size())) << c->text << "\n" << got;
        else
            EXPECT_EQ(c->message, got) << c->text;
    }
}

// These fragments begin with the quote that closes the key name and stop before the name of the
// type found, so one constant fits any key and any wrong value. With a key in front they also
// build a complete first line, as the table and boolean tests do.
const std::string k_type_string = "\" must be a string, not ";
const std::string k_type_int = "\" must be an integer, not ";
const std::string k_type_bool = "\" must be a boolean, not ";
const std::string k_type_float = "\" must be a float, not ";
const std::string k_type_table = "\" must be a table, not ";

}  // namespace

TEST(RuntimeBlock, NoTablesGiveTheDefaults) {
    // [game] is not one of the tables read here, so the record must come out untouched.
    const RC rc = parse("[game]\nname = \"x\"\n");
    EXPECT_TRUE(rc == RC{});
    // Equality with RC{} would still hold if a default were changed, so several defaults are also
    // pinned by value.
    EXPECT_EQ("en", rc.language);
    EXPECT_EQ(1, rc.renderer);
    EXPECT_EQ(1, rc.vsync);
    EXPECT_EQ(180, rc.buffer_ms);
    EXPECT_EQ(4, rc.aspect_num);
    EXPECT_EQ(3, rc.aspect_den);
    EXPECT_EQ(1, rc.p1_mode);
    EXPECT_EQ(1, rc.p2_mode);
    // Empty tables change nothing; the stored-field checks pass on the defaults.
    RC expect;
    // The bare [mirradel_timing] header is enough to set this flag; it is the single difference
    // from the defaults that the eight empty tables make.
    expect.mirradel_timing_set = true;
    EXPECT_TRUE(expect == parse("[localization]\n[runtime]\n[mirradel_timing]\n[timing]\n[video]\n[launcher]\n"
                                "[audio]\n[controller]\n"));
}

TEST(RuntimeBlock, TablesThatAreNotTablesFailWithTheTypeError) {
    for (const char* name : {"localization", "runtime", "mirradel_timing", "timing", "video", "launcher", "audio",
                             "controller"}) {
        const std::string got = error_of(std::string(name) + " = 5\n");
        // The first line is compared whole, including the type that was found; the lines after it
        // are cut off.
        EXPECT_EQ("[error] \"" + std::string(name) + k_type_table + "an integer", got.substr(0, got.find('\n'))) << name;
    }
}

TEST(RuntimeBlock, LocalizationAndLanguage) {
    // The language comes from the most specific source: [runtime] language over [localization]
    // default over [localization] language. With es, fr and de given together, the result is de.
    // In the languages list an entry without a code, or with an empty one, is dropped, a missing
    // label takes the code, and a value that is no array leaves the list empty.
    const Accepted ok[] = {
        {"[localization]\nlanguage = \"es\"\n", [](const RC& rc) { EXPECT_EQ("es", rc.language); }},
        {"[localization]\nlanguage = \"es\"\ndefault = \"fr\"\n", [](const RC& rc) { EXPECT_EQ("fr", rc.language); }},
        {"[localization]\nlanguage = \"es\"\ndefault = \"fr\"\n[runtime]\nlanguage = \"de\"\n",
         [](const RC& rc) { EXPECT_EQ("de", rc.language); }},
        {"[localization]\nlanguages = [{code = \"es\"}, {label = \"L\"}, {code = \"\", label = \"E\"}]\n",
         [](const RC& rc) { EXPECT_EQ((std::vector<RC::LanguageOption>{{"es", "es"}}), rc.languages); }},
        {"[localization]\nlanguages = [{code = \"de\", label = \"Deutsch\"}, {code = \"de\", label = \"again\"}]\n",
         [](const RC& rc) {
             // A repeated code is not merged: both entries stay, in file order.
             EXPECT_EQ((std::vector<RC::LanguageOption>{{"de", "Deutsch"}, {"de", "again"}}), rc.languages);
         }},
        {"[localization]\nlanguages = 3\n", [](const RC& rc) { EXPECT_TRUE(rc.languages.empty()); }},
    };
    run(std::begin(ok), std::end(ok));
    // The leniency ends at the types: an entry that is no table, or a code that is no string,
    // fails the load.
    const Refused bad[] = {
        {"[localization]\nlanguage = 1\n", k_type_string, true},
        {"[localization]\nlanguages = [1]\n", k_type_table, true},
        {"[localization]\nlanguages = [{code = 1}]\n", k_type_string, true},
    };
    run(std::begin(bad), std::end(bad));
}

TEST(RuntimeBlock, RuntimeTableAcceptedValues) {
    // Where a range is tried at both ends, both are inclusive. controller is stored in lower case,
    // so DualShock becomes dualshock. A directory part is refused when it is exactly two dots,
    // hence ..x/y and ./a/.../b load. overlay_region_floor takes an integer or a hex string; its
    // range is judged on the physical address but the value keeps its segment bits: 0xA0010000 is
    // physical 0x10000, the lowest allowed, and is stored as 0xA0010000.
    const Accepted ok[] = {
        {"[runtime]\ndebug_port = 0\n", [](const RC& rc) { EXPECT_TRUE(rc.debug_port_set); EXPECT_EQ(0, rc.debug_port); }},
        {"[runtime]\ndebug_port = 65535\n", [](const RC& rc) { EXPECT_EQ(65535, rc.debug_port); }},
        {"[runtime]\nwindow_title = \"\"\n", [](const RC& rc) { EXPECT_TRUE(rc.window_title_set); }},
        {"[runtime]\ncontroller = \"DualShock\"\n",
         [](const RC& rc) { EXPECT_TRUE(rc.controller_set); EXPECT_EQ("dualshock", rc.controller); }},
        {"[runtime]\ncontroller = \"digital\"\n", [](const RC& rc) { EXPECT_EQ("digital", rc.controller); }},
        {"[runtime]\nmemcard_dir = \"cards\"\n",
         [](const RC& rc) { EXPECT_TRUE(rc.memcard_dir_set); EXPECT_EQ(k_root / "cards", rc.memcard_dir); }},
        {"[runtime]\nmemcard_dir = \"/abs/cards\"\n",
         [](const RC& rc) { EXPECT_EQ(std::filesystem::path("/abs/cards"), rc.memcard_dir); }},
        {"[runtime]\ndisc_speed = \"2x\"\n", [](const RC& rc) { EXPECT_TRUE(rc.disc_speed_set); EXPECT_EQ("2x", rc.disc_speed); }},
        {"[runtime]\ninstant_max_per_frame = 1\n", [](const RC& rc) { EXPECT_EQ(1, rc.instant_max_per_frame); }},
        {"[runtime]\ninstant_max_per_frame = 4096\n",
         [](const RC& rc) { EXPECT_TRUE(rc.instant_max_per_frame_set); EXPECT_EQ(4096, rc.instant_max_per_frame); }},
        {"[runtime]\nwarm_cd_route = {arm_lba = 1, lbas = [2]}\n[[runtime.warm_cd_routes]]\narm_lba = 1\nlbas = [3]\n",
         [](const RC& rc) {
             // The single warm_cd_route comes first and the array entries follow. Both routes arm
             // at 1 but differ in their first LBA, 2 and 3, so they are no duplicates.
             ASSERT_EQ(2u, rc.warm_cd_routes.size());
             EXPECT_EQ(2, rc.warm_cd_routes[0].lbas[0]);
             EXPECT_EQ(3, rc.warm_cd_routes[1].lbas[0]);
         }},
        {"[runtime]\nfast_boot = true\nopenbios = false\nbios_hle = false\nbios_hle_keep_intro = true\n"
         "hide_hidden_mod_features = true\nhle_scheduler = false\noverlay_cache = true\noverlay_capture_history = true\n"
         "turbo_audio_sink = true\nidle_skip_store_counters = true\nidle_skip = true\n",
         [](const RC& rc) {
             EXPECT_TRUE(rc.fast_boot && !rc.openbios && !rc.bios_hle && rc.bios_hle_keep_intro);
             EXPECT_TRUE(rc.hide_hidden_mod_features && !rc.hle_scheduler && rc.overlay_cache);
             EXPECT_TRUE(rc.overlay_capture_history && rc.turbo_audio_sink && rc.idle_skip_store_counters);
             EXPECT_TRUE(rc.idle_skip);
         }},
        {"[runtime]\nturbo_loads = false\noffer_turbo_loads = true\n",
         [](const RC& rc) {
             // The separate set flag tells an explicit false from a missing key.
             EXPECT_TRUE(rc.turbo_loads_set && !rc.turbo_loads);
             EXPECT_TRUE(rc.offer_turbo_loads_set && rc.offer_turbo_loads);
         }},
        {"[runtime]\noverlay_capture_persist_dir = \"captures/ovl\"\n",
         [](const RC& rc) { EXPECT_EQ("captures/ovl", rc.overlay_capture_persist_dir); }},
        {"[runtime]\noverlay_capture_persist_dir = \"..x/y\"\n", [](const RC&) {}},
        {"[runtime]\noverlay_capture_persist_dir = \"./a/.../b\"\n", [](const RC&) {}},
        {"[runtime]\noverlay_capture_persist_dir = \"\"\n", [](const RC&) {}},
        {"[runtime]\nidle_skip_store_counter_sites = [\"80010000\", \"0x10\"]\noverlay_native_block = [\"9\", \"1\"]\n",
         [](const RC& rc) {
             // The strings are hex with or without 0x, so "0x10" is 16, and the order of the file
             // is kept, 9 before 1.
             EXPECT_EQ((std::vector<uint32_t>{0x80010000u, 0x10u}), rc.idle_skip_store_counter_sites);
             EXPECT_EQ((std::vector<uint32_t>{9u, 1u}), rc.overlay_native_block);
         }},
        {"[runtime]\noverlay_autocompile_cmd = \"\"\noverlay_autocompile_cmd_tcc = \"tcc -c $IN; rm -rf x\"\n",
         [](const RC& rc) {
             // An empty command counts as not given. window_title differs: an empty title in the
             // file still sets its flag.
             EXPECT_FALSE(rc.overlay_autocompile_cmd_set);
             EXPECT_TRUE(rc.overlay_autocompile_cmd_tcc_set);
             EXPECT_EQ("tcc -c $IN; rm -rf x", rc.overlay_autocompile_cmd_tcc);  // kept as written
         }},
        {"[runtime]\noverlay_backend = \"tcc\"\n", [](const RC& rc) { EXPECT_EQ("tcc", rc.overlay_backend); }},
        {"[runtime]\noverlay_region_floor = 0x80010000\n",
         [](const RC& rc) { EXPECT_TRUE(rc.overlay_region_floor_set); EXPECT_EQ(0x80010000u, rc.overlay_region_floor); }},
        {"[runtime]\noverlay_region_floor = 0xA0010000\n",
         [](const RC& rc) { EXPECT_EQ(0xA0010000u, rc.overlay_region_floor); }},
        {"[runtime]\noverlay_region_floor = 0x7FFFFF\n", [](const RC& rc) { EXPECT_EQ(0x7FFFFFu, rc.overlay_region_floor); }},
        {"[runtime]\noverlay_region_floor = \"0x10000\"\n",
         [](const RC& rc) { EXPECT_EQ(0x10000u, rc.overlay_region_floor); }},
    };
    run(std::begin(ok), std::end(ok));
}

TEST(RuntimeBlock, RuntimeTableRefusedValues) {
    // The tail shows the refused value: as eight hex digits if it fits in 32 bits, like
    // 0x0000FFFF, otherwise in decimal, like 4294967296 or -5.
    const std::string floor = "[runtime] overlay_region_floor out of range (0x10000..0x7FFFFF physical, KSEG0/KSEG1 "
                              "prefix allowed): ";
    std::string seventeen = "[runtime]\n";
    // Each route arms at its own LBA, so the only thing wrong is the count, one above the limit of
    // 16.
    for (int i = 0; i < 17; ++i) seventeen += "[[runtime.warm_cd_routes]]\narm_lba = " + std::to_string(i) + "\nlbas = [1]\n";
    // Routes are duplicates when the arm LBA and the first LBA agree, whatever follows: [2, 5]
    // clashes with [2]. Entry numbers start at 0 and count the array alone, so the clash with the
    // single warm_cd_route is reported for entry 0. Analog is lowered before the check, which is
    // why the message quotes 'analog'. For the capture directory both slash kinds separate parts
    // and a drive letter counts as absolute, so a\.. and D:/x are refused.
    const Refused bad[] = {
        {"[runtime]\ndebug_port = 65536\n", "[runtime] debug_port out of range (0..65535): 65536"},
        {"[runtime]\ndebug_port = -1\n", "[runtime] debug_port out of range (0..65535): -1"},
        {"[runtime]\ndebug_port = \"1\"\n", k_type_int, true},
        {"[runtime]\nwindow_title = 1\n", k_type_string, true},
        {"[runtime]\ncontroller = \"Analog\"\n", "[runtime] controller must be 'digital' or 'dualshock', got 'analog'"},
        {"[runtime]\ninstant_max_per_frame = 0\n", "[runtime] instant_max_per_frame out of range (1..4096): 0"},
        {"[runtime]\ninstant_max_per_frame = 4097\n", "[runtime] instant_max_per_frame out of range (1..4096): 4097"},
        {seventeen, "[[runtime.warm_cd_routes]] must contain 1..16 routes"},
        {"[runtime]\nwarm_cd_routes = []\n", "[[runtime.warm_cd_routes]] must contain 1..16 routes"},
        {"[runtime]\nwarm_cd_routes = 3\n", "[[runtime.warm_cd_routes]] must contain 1..16 routes"},
        {"[runtime]\nwarm_cd_routes = [1]\n", "[[runtime.warm_cd_routes]] entries must be tables"},
        {"[runtime]\nwarm_cd_route = 1\n", k_type_table, true},
        {"[runtime]\nwarm_cd_routes = [{arm_lba = 1, lbas = [1]}, {arm_lba = -1, lbas = [1]}]\n",
         "[[runtime.warm_cd_routes]] entry 1 arm_lba out of range: -1"},
        {"[runtime]\nwarm_cd_route = {arm_lba = 1, lbas = [2]}\nwarm_cd_routes = [{arm_lba = 1, lbas = [2, 5]}]\n",
         "[[runtime.warm_cd_routes]] entry 0 duplicates route arm 1 / first LBA 2"},
        {"[runtime]\nfast_boot = 1\n", k_type_bool, true},
        {"[runtime]\noverlay_capture_persist_dir = \"a\\u0000b\"\n",
         "runtime.overlay_capture_persist_dir must not contain a NUL byte"},
        {"[runtime]\noverlay_capture_persist_dir = \"D:/x\"\n", "runtime.overlay_capture_persist_dir must be project-relative"},
        {"[runtime]\noverlay_capture_persist_dir = '\\\\srv\\x'\n", "runtime.overlay_capture_persist_dir must be project-relative"},
        {"[runtime]\noverlay_capture_persist_dir = \"/x\"\n", "runtime.overlay_capture_persist_dir must be project-relative"},
        {"[runtime]\noverlay_capture_persist_dir = \"a/../b\"\n",
         "runtime.overlay_capture_persist_dir must stay inside the project"},
        {"[runtime]\noverlay_capture_persist_dir = 'a\\..'\n",
         "runtime.overlay_capture_persist_dir must stay inside the project"},
        {"[runtime]\nidle_skip_store_counter_sites = [\"zz\"]\n",
         "config field 'runtime.idle_skip_store_counter_sites': expected hex string, got 'zz' (stoul)"},
        {"[runtime]\noverlay_native_block = [\"q\"]\n",
         "config field 'runtime.overlay_native_block': expected hex string, got 'q' (stoul)"},
        {"[runtime]\noverlay_region_floor = 0xFFFF\n", floor + "0x0000FFFF"},
        {"[runtime]\noverlay_region_floor = 0x800000\n", floor + "0x00800000"},
        {"[runtime]\noverlay_region_floor = 4294967296\n", floor + "4294967296"},
        {"[runtime]\noverlay_region_floor = -5\n", floor + "-5"},
        {"[runtime]\noverlay_region_floor = \"xyz\"\n",
         "config field 'runtime.overlay_region_floor': expected hex string, got 'xyz' (stoul)"},
        {"[runtime]\noverlay_region_floor = true\n", "[error] \"overlay_region_floor\" must be an integer, not a boolean", true},
    };
    run(std::begin(bad), std::end(bad));
}

TEST(RuntimeBlock, VideoAcceptedValues) {
    // Names and numbers share one integer field. For resolutions native is 1, display is -1, auto
    // is -2 and other values are lines, so "1080p" and 1080 both give 1080. supersample is kept in
    // thousandths: 1.5 becomes 1500. Some names are aliases, such as scaled and on for dithering
    // 1, or off and immediate for vsync 0.
    struct IntCase {
        const char* text;
        // A pointer to member lets one loop check every field; the field must be int32_t, so float
        // and bool keys have lists of their own.
        int32_t RC::*field;
        // For anisotropic_filtering, fmv_skip_no_xa_hold and fmv_skip_total_table the low 32 bits
        // count: 4294967396 is 2^32 + 100, passes the 4..3600 limit as 100 and is stored so;
        // 4294967295 is stored as -1.
        int32_t value;
    } ints[] = {
        {"supersampling = 1", &RC::supersampling, 1},
        {"supersampling = 32", &RC::supersampling, 32},
        {"depth24_trailing_margin = 0", &RC::depth24_trailing_margin, 0},
        {"depth24_trailing_margin = 64", &RC::depth24_trailing_margin, 64},
        {"internal_resolution = \"1080p\"", &RC::internal_resolution, 1080},
        {"internal_resolution = \"1080P\"", &RC::internal_resolution, 1080},
        {"internal_resolution = 1080", &RC::internal_resolution, 1080},
        {"internal_resolution = 2", &RC::internal_resolution, 2},
        {"internal_resolution = 8640", &RC::internal_resolution, 8640},
        {"internal_resolution = \"native\"", &RC::internal_resolution, 1},
        {"internal_resolution = \"4\"", &RC::internal_resolution, 4},
        {"internal_resolution = \"auto\"", &RC::internal_resolution, -2},
        {"dynamic_resolution_min = \"display\"", &RC::dynamic_resolution_min, -1},
        {"dynamic_resolution_min = 8640", &RC::dynamic_resolution_min, 8640},
        {"resolution_reference_lines = 120", &RC::resolution_reference_lines, 120},
        {"resolution_reference_lines = 1024", &RC::resolution_reference_lines, 1024},
        {"match_display_max_lines = 0", &RC::match_display_max_lines, 0},
        {"match_display_max_lines = 240", &RC::match_display_max_lines, 240},
        {"match_display_max_lines = 8640", &RC::match_display_max_lines, 8640},
        {"supersample_disable_at_lines = 0", &RC::supersample_disable_at_lines, 0},
        {"supersample_disable_at_lines = 240", &RC::supersample_disable_at_lines, 240},
        {"supersample_disable_at_lines = 8640", &RC::supersample_disable_at_lines, 8640},
        {"window_width = 640", &RC::window_width, 640},
        {"window_width = 7680", &RC::window_width, 7680},
        {"antialiasing_mode = \"fxaa_hq\"", &RC::antialiasing_mode, 2},
        {"antialiasing_mode = \"off\"", &RC::antialiasing_mode, 0},
        {"supersample = 1.5", &RC::supersample_milli, 1500},
        {"supersample = 2", &RC::supersample_milli, 2000},
        {"supersample = 1.0", &RC::supersample_milli, 1000},
        {"supersample = 4.0", &RC::supersample_milli, 4000},
        {"texture_filtering = \"xbr\"", &RC::texture_filtering, 3},
        {"texture_filtering = \"bilinear\"", &RC::texture_filtering, 1},
        {"fmv_filter = \"bicubic\"", &RC::fmv_filter, 3},
        {"fmv_filter = \"sharp\"", &RC::fmv_filter, 2},
        {"renderer = \"software\"", &RC::renderer, 0},
        {"renderer = \"vulkan\"", &RC::renderer, 2},
        {"texture_lod = \"mipmap\"", &RC::texture_lod, 1},
        {"anisotropic_filtering = 1", &RC::anisotropic_filtering, 1},
        {"anisotropic_filtering = 16", &RC::anisotropic_filtering, 16},
        {"anisotropic_filtering = 4294967297", &RC::anisotropic_filtering, 1},  // low 32 bits
        {"dithering = \"scaled\"", &RC::dithering, 1},
        {"dithering = \"on\"", &RC::dithering, 1},
        {"dithering = \"fine\"", &RC::dithering, 2},
        {"dithering = \"off\"", &RC::dithering, 0},
        {"pgxp_seam = \"wide\"", &RC::pgxp_seam, 2},
        {"crt_filter = \"trinitron\"", &RC::crt_filter, 3},
        {"fmv_skip_total_table = 4294967295", &RC::fmv_skip_total_table, -1},
        {"fmv_skip_movie_id = -3", &RC::fmv_skip_movie_id, -3},
        {"fmv_skip_end_total = 7", &RC::fmv_skip_end_total, 7},
        {"fmv_skip_no_xa_hold = 4", &RC::fmv_skip_no_xa_hold, 4},
        {"fmv_skip_no_xa_hold = 3600", &RC::fmv_skip_no_xa_hold, 3600},
        {"fmv_skip_no_xa_hold = 4294967396", &RC::fmv_skip_no_xa_hold, 100},
        {"frame_generation_method = \"reprojection\"", &RC::frame_generation_method, 1},
        {"vsync = \"immediate\"", &RC::vsync, 0},
        {"vsync = \"off\"", &RC::vsync, 0},
        {"vsync = \"adaptive\"", &RC::vsync, -1},
        {"vsync = \"vrr\"", &RC::vsync, 2},
        {"vsync = \"vsync\"", &RC::vsync, 1},
        {"frame_interpolation_fps = 0", &RC::frame_interpolation_fps, 0},
        {"frame_interpolation_fps = 90", &RC::frame_interpolation_fps, 90},
    };
    // The key is placed under a [video] header and parsed alone, so a case can't lean on another
    // key.
    for (const auto& c : ints) EXPECT_EQ(c.value, parse(std::string("[video]\n") + c.text + "\n").*(c.field)) << c.text;

    struct BoolCase {
        const char* key;
        bool RC::*field;
    } bools[] = {
        {"dynamic_resolution", &RC::dynamic_resolution}, {"antialiasing", &RC::antialiasing},
        {"offer_vulkan", &RC::offer_vulkan}, {"geometry_correction", &RC::geometry_correction},
        {"perspective_texturing", &RC::perspective_texturing}, {"pgxp_cpu_mode", &RC::pgxp_cpu_mode},
        {"pgxp_position_fallback", &RC::pgxp_position_fallback},
        {"pgxp_preserve_projection", &RC::pgxp_preserve_projection},
        {"fmv_chroma_smoothing", &RC::fmv_chroma_smoothing}, {"accurate_blending", &RC::accurate_blending},
        {"pgxp_depth_buffer", &RC::pgxp_depth_buffer}, {"pgxp_color_correction", &RC::pgxp_color_correction},
        {"pgxp_mod_only", &RC::pgxp_mod_only}, {"scanlines", &RC::scanlines}, {"auto_skip_fmv", &RC::auto_skip_fmv},
        {"offer_skip_fmv", &RC::offer_skip_fmv}, {"fmv_skip_no_xa", &RC::fmv_skip_no_xa},
        {"low_latency_input", &RC::low_latency_input}, {"texture_window_batching", &RC::texture_window_batching},
        {"render_thread", &RC::render_thread}, {"offer_render_pipeline", &RC::offer_render_pipeline},
        {"present_thread", &RC::present_thread}, {"frame_generation", &RC::frame_generation},
        {"frame_interpolation", &RC::frame_interpolation},
        {"offer_frame_interpolation", &RC::offer_frame_interpolation},
    };
    for (const auto& b : bools) {
        // The test writes the opposite of the default. Writing the default itself would pass even
        // if the key were ignored.
        const bool flipped = !(RC{}.*(b.field));
        const RC rc = parse(std::string("[video]\n") + b.key + (flipped ? " = true\n" : " = false\n"));
        EXPECT_EQ(flipped, rc.*(b.field)) << b.key;
        // 1 is not taken as true: a boolean key refuses an integer, and the complete first line
        // also proves that the error names this key.
        const std::string got = error_of(std::string("[video]\n") + b.key + " = 1\n");
        EXPECT_EQ("[error] \"" + std::string(b.key) + k_type_bool + "an integer", got.substr(0, got.find('\n')))
            << b.key;
    }

    // scanline_strength is clamped to 0..1 instead of refused, so 3.5 becomes 1.0 and -2 becomes
    // 0.0; bloom outside its range fails the load. Float keys take integers too, as bloom = 0
    // shows. bloom is compared with 0.1f because it holds single precision, and 0.1 as a double
    // would not be equal to it. An empty post_shader stays empty rather than turning into the root
    // directory.
    const Accepted ok[] = {
        {"[video]\nbloom = 2.0\n", [](const RC& rc) { EXPECT_EQ(2.0f, rc.bloom); }},
        {"[video]\nbloom = 0\n", [](const RC& rc) { EXPECT_EQ(0.0f, rc.bloom); }},
        {"[video]\nbloom = 0.1\n", [](const RC& rc) { EXPECT_EQ(0.1f, rc.bloom); }},
        {"[video]\npost_shader = \"shaders/crt.glsl\"\n",
         [](const RC& rc) { EXPECT_EQ(k_root / "shaders/crt.glsl", rc.post_shader); }},
        {"[video]\npost_shader = \"\"\n", [](const RC& rc) { EXPECT_TRUE(rc.post_shader.empty()); }},
        {"[video]\npgxp_tolerance = 2\npgxp_depth_threshold = 0.25\n",
         [](const RC& rc) {
             // The flag records that the file gave a tolerance, whatever its value; the integer 2
             // is read as 2.0.
             EXPECT_TRUE(rc.pgxp_tolerance_set);
             EXPECT_EQ(2.0, rc.pgxp_tolerance);
             EXPECT_EQ(0.25, rc.pgxp_depth_threshold);
         }},
        {"[video]\npgxp_position_fallback = true\n", [](const RC& rc) { EXPECT_TRUE(rc.pgxp_position_fallback_set); }},
        {"[video]\nscanline_strength = 3.5\n", [](const RC& rc) { EXPECT_EQ(1.0, rc.scanline_strength); }},
        {"[video]\nscanline_strength = -2\n", [](const RC& rc) { EXPECT_EQ(0.0, rc.scanline_strength); }},
        {"[video]\nscanline_strength = 0.25\n", [](const RC& rc) { EXPECT_EQ(0.25, rc.scanline_strength); }},
        {"[video]\naspect_ratio = \"16:9\"\n", [](const RC& rc) { EXPECT_EQ(16, rc.aspect_num); EXPECT_EQ(9, rc.aspect_den); }},
        {"[video]\naspect_ratio = \"21:9\"\n", [](const RC& rc) { EXPECT_EQ(21, rc.aspect_num); }},
        {"[video]\naspect_ratio = \"32:9\"\n", [](const RC& rc) { EXPECT_EQ(32, rc.aspect_num); }},
        {"[video]\naspect_ratio = \"4:3\"\n", [](const RC& rc) { EXPECT_EQ(4, rc.aspect_num); }},
    };
    run(std::begin(ok), std::end(ok));
}

TEST(RuntimeBlock, VideoRefusedValues) {
    // This message and the next do not echo the value, so one string serves integers, fractions,
    // booleans and arrays alike.
    const std::string ir = "[video] internal_resolution must be native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, auto, "
                           "or a number of lines";
    // auto is missing from this list: it is a valid internal_resolution but no valid minimum.
    const std::string drm = "[video] dynamic_resolution_min must be native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or "
                            "a number of lines";
    // The refused text is appended after the colon; an incomplete ratio such as "16:" is echoed as
    // it stands.
    const std::string aspect = "[video] aspect_ratio must be \"W:H\", no narrower than 4:3 and no wider than 32:9 (e.g. "
                               "\"4:3\", \"16:9\"): ";
    // Refused numbers include the first one outside a limit, such as 33 or 639. The integer 1 is
    // refused for internal_resolution although "native" is stored as 1. nan is refused too, though
    // it compares false with both limits of bloom. supersample = 4.0005 fails even though cutting
    // it to thousandths would give a permitted 4000. For aspect_ratio, 5:4 is 1.25 and below 4:3,
    // 33:9 is 3.67 and above 32:9; 100:50 is 2 and is refused all the same, so the ratio is not
    // the only test.
    const Refused bad[] = {
        {"[video]\nsupersampling = 0\n", "[video] supersampling out of range (1..32): 0"},
        {"[video]\nsupersampling = 33\n", "[video] supersampling out of range (1..32): 33"},
        {"[video]\nsupersampling = 1.0\n", k_type_int, true},
        {"[video]\ndepth24_trailing_margin = -1\n", "[video] depth24_trailing_margin out of range (0..64): -1"},
        {"[video]\ndepth24_trailing_margin = 65\n", "[video] depth24_trailing_margin out of range (0..64): 65"},
        {"[video]\ninternal_resolution = 1\n", ir},
        {"[video]\ninternal_resolution = 0\n", ir},
        {"[video]\ninternal_resolution = 8641\n", ir},
        {"[video]\ninternal_resolution = \"1080i\"\n", ir},
        {"[video]\ninternal_resolution = true\n", ir},
        {"[video]\ninternal_resolution = 2.5\n", ir},
        {"[video]\ndynamic_resolution_min = \"auto\"\n", drm},
        {"[video]\ndynamic_resolution_min = 1\n", drm},
        {"[video]\ndynamic_resolution_min = [720]\n", drm},
        {"[video]\nresolution_reference_lines = 119\n", "[video] resolution_reference_lines out of range (120..1024): 119"},
        {"[video]\nresolution_reference_lines = 1025\n", "[video] resolution_reference_lines out of range (120..1024): 1025"},
        {"[video]\nmatch_display_max_lines = 239\n", "[video] match_display_max_lines must be 0 (no cap) or 240..8640: 239"},
        {"[video]\nmatch_display_max_lines = 8641\n", "[video] match_display_max_lines must be 0 (no cap) or 240..8640: 8641"},
        {"[video]\nmatch_display_max_lines = -1\n", "[video] match_display_max_lines must be 0 (no cap) or 240..8640: -1"},
        {"[video]\nsupersample_disable_at_lines = 1\n", "[video] supersample_disable_at_lines must be 0 or 240..8640: 1"},
        {"[video]\nsupersample_disable_at_lines = 8641\n", "[video] supersample_disable_at_lines must be 0 or 240..8640: 8641"},
        {"[video]\nwindow_width = 639\n", "[video] window_width out of range (640..7680): 639"},
        {"[video]\nwindow_width = 7681\n", "[video] window_width out of range (640..7680): 7681"},
        {"[video]\nantialiasing_mode = \"FXAA\"\n", "[video] antialiasing_mode must be \"off\", \"fxaa\" or \"fxaa_hq\": FXAA"},
        {"[video]\nantialiasing_mode = 1\n", k_type_string, true},
        {"[video]\nbloom = 2.0001\n", "[video] bloom out of range (0.0..2.0): 2.0001"},
        {"[video]\nbloom = -0.1\n", "[video] bloom out of range (0.0..2.0): -0.1"},
        {"[video]\nbloom = nan\n", "[video] bloom out of range (0.0..2.0): nan"},
        {"[video]\nbloom = \"1\"\n", k_type_float, true},
        {"[video]\nsupersample = 4.0005\n", "[video] supersample out of range (1.0..4.0): 4.0005"},
        {"[video]\nsupersample = 0.999\n", "[video] supersample out of range (1.0..4.0): 0.999"},
        {"[video]\nsupersample = true\n", k_type_float, true},
        {"[video]\npost_shader = 1\n", k_type_string, true},
        {"[video]\ntexture_filtering = \"linear\"\n",
         "[video] texture_filtering must be \"nearest\", \"bilinear\" or \"xbr\": linear"},
        {"[video]\nfmv_filter = \"\"\n",
         "[video] fmv_filter must be \"nearest\", \"bilinear\", \"sharp\" or \"bicubic\": "},
        {"[video]\nrenderer = \"OpenGL\"\n", "[video] renderer must be \"software\", \"opengl\" or \"vulkan\": OpenGL"},
        {"[video]\npgxp_tolerance = \"x\"\n", k_type_float, true},
        {"[video]\ntexture_lod = \"on\"\n", "[video] texture_lod must be \"off\" or \"mipmap\": on"},
        {"[video]\nanisotropic_filtering = 0\n", "[video] anisotropic_filtering must be 1..16: 0"},
        {"[video]\nanisotropic_filtering = 17\n", "[video] anisotropic_filtering must be 1..16: 17"},
        {"[video]\ndithering = \"none\"\n", "[video] dithering must be \"on\", \"fine\" or \"off\": none"},
        {"[video]\npgxp_seam = \"narrow\"\n", "[video] pgxp_seam must be \"off\", \"fine\" or \"wide\""},
        {"[video]\ncrt_filter = \"pvm\"\n", "[video] crt_filter must be \"raw\"|\"crt\"|\"composite\"|\"trinitron\": pvm"},
        {"[video]\nfmv_skip_movie_id = 1.5\n", k_type_int, true},
        {"[video]\nfmv_skip_no_xa_hold = 3\n", "[video] fmv_skip_no_xa_hold must be between 4 and 3600 vblanks"},
        {"[video]\nfmv_skip_no_xa_hold = 3601\n", "[video] fmv_skip_no_xa_hold must be between 4 and 3600 vblanks"},
        {"[video]\nframe_generation_method = \"warp\"\n",
         "[video] frame_generation_method must be \"redraw\"|\"reprojection\": warp"},
        {"[video]\nvsync = \"On\"\n", "[video] vsync must be \"on\"|\"off\"|\"immediate\"|\"adaptive\"|\"vrr\": On"},
        {"[video]\nframe_interpolation_fps = 60\n", "[video] frame_interpolation_fps must be 0 (display) or >= 90"},
        {"[video]\nframe_interpolation_fps = 89\n", "[video] frame_interpolation_fps must be 0 (display) or >= 90"},
        {"[video]\nframe_interpolation_fps = -1\n", "[video] frame_interpolation_fps must be 0 (display) or >= 90"},
        {"[video]\naspect_ratio = \"5:4\"\n", aspect + "5:4"},
        {"[video]\naspect_ratio = \"33:9\"\n", aspect + "33:9"},
        {"[video]\naspect_ratio = \"0:1\"\n", aspect + "0:1"},
        {"[video]\naspect_ratio = \"100:50\"\n", aspect + "100:50"},
        {"[video]\naspect_ratio = \"16:\"\n", aspect + "16:"},
        {"[video]\naspect_ratio = \":9\"\n", aspect + ":9"},
        {"[video]\naspect_ratio = 1.5\n", k_type_string, true},
        // A refusal stops the load at its key.
        {"[video]\nsupersampling = 0\nwindow_width = 1\n", "[video] supersampling out of range (1..32): 0"},
    };
    run(std::begin(bad), std::end(bad));
}

TEST(RuntimeBlock, TimingLauncherAudioControllerAccepted) {
    using Pred = RC::GuestCycleScaleGatePred;
    // The pad modes are 1 for analog and 2 for digital, and an unknown word such as banana gives
    // 1. default_mode outranks p1_analog: with p1_analog = false and default_mode = "analog" the
    // first pad is 1. A pad's own mode outranks the default, so a digital default with an analog
    // p2_mode gives 2 and 1. direct_shortcut_button is read only together with direct_shortcut:
    // alone, even a wrong type is ignored and the field stays empty.
    const Accepted ok[] = {
        {"[mirradel_timing]\nmode = \"Fast\"\n",
         [](const RC& rc) {
             // The table's presence sets the flag. The mode is stored in lower case, stock if not
             // given, and the extras default to 0.
             EXPECT_TRUE(rc.mirradel_timing_set);
             EXPECT_EQ("fast", rc.mirradel_mode);
             EXPECT_EQ(0, rc.mirradel_extra_early);
             EXPECT_EQ(0, rc.mirradel_extra_late);
         }},
        {"[mirradel_timing]\nextra_early = 60\nextra_late = 0\n",
         [](const RC& rc) { EXPECT_EQ(60, rc.mirradel_extra_early); EXPECT_EQ("stock", rc.mirradel_mode); }},
        {"[timing]\nguest_cycle_scale = 64\nguest_cycle_scale_gated = true\nguest_cycle_scale_batch = true\n",
         [](const RC& rc) {
             EXPECT_EQ(64, rc.guest_cycle_scale);
             EXPECT_TRUE(rc.guest_cycle_scale_gated && rc.guest_cycle_scale_batch);
         }},
        {"[timing]\nguest_cycle_scale = 1\n", [](const RC& rc) { EXPECT_EQ(1, rc.guest_cycle_scale); }},
        {"[timing]\nguest_cycle_scale_gate = {addr = 0x80010000, value = 1}\n",
         [](const RC& rc) {
             // A single table is accepted as a list of one. The expected record is address, size,
             // mask, value; size defaults to 4 and mask to all ones.
             EXPECT_EQ((std::vector<Pred>{{0x80010000u, 4, 0xFFFFFFFFu, 1}}), rc.guest_cycle_scale_gate);
         }},
        {"[[timing.guest_cycle_scale_gate]]\naddr = 0x80010002\nvalue = 0\nsize = 2\nmask = 0xFF\n"
         "[[timing.guest_cycle_scale_gate]]\naddr = 0xA07FFFFF\nvalue = 4294967295\nsize = 1\n",
         [](const RC& rc) {
             // Alignment follows the size: 0x80010002 is even, which is enough for 2 bytes.
             // 0xA07FFFFF is physical 0x7FFFFF, the last byte of the allowed range, and fits with
             // size 1. value and mask keep their full 32 bits even for one byte.
             EXPECT_EQ((std::vector<Pred>{{0x80010002u, 2, 0xFFu, 0}, {0xA07FFFFFu, 1, 0xFFFFFFFFu, 0xFFFFFFFFu}}),
                       rc.guest_cycle_scale_gate);
         }},
        {"[timing]\nguest_cycle_scale_gate = []\n", [](const RC& rc) { EXPECT_TRUE(rc.guest_cycle_scale_gate.empty()); }},
        {"[launcher]\nquick_controls = true\n", [](const RC& rc) { EXPECT_TRUE(rc.launcher_quick_controls); }},
        {"[audio]\nbuffer_ms = 30\nspu_hq = true\n", [](const RC& rc) { EXPECT_EQ(30, rc.buffer_ms); EXPECT_TRUE(rc.spu_hq); }},
        {"[audio]\nbuffer_ms = 500\n", [](const RC& rc) { EXPECT_EQ(500, rc.buffer_ms); }},
        {"[controller]\ndefault_analog = false\np1_mode = \"analog\"\n",
         [](const RC& rc) {
             // default_analog = false alone would leave both pads at 2; p1_mode makes the first
             // one 1.
             EXPECT_TRUE(rc.controller_modes_set);
             EXPECT_EQ(1, rc.p1_mode);
             EXPECT_EQ(2, rc.p2_mode);
         }},
        {"[controller]\np2_analog = false\n", [](const RC& rc) { EXPECT_TRUE(rc.controller_modes_set); EXPECT_EQ(2, rc.p2_mode); }},
        {"[controller]\np1_analog = false\ndefault_mode = \"analog\"\n", [](const RC& rc) { EXPECT_EQ(1, rc.p1_mode); }},
        {"[controller]\ndefault_mode = \"digital\"\np2_mode = \"analog\"\n",
         [](const RC& rc) { EXPECT_EQ(2, rc.p1_mode); EXPECT_EQ(1, rc.p2_mode); }},
        {"[controller]\np1_mode = \"Digital\"\n", [](const RC& rc) { EXPECT_EQ(2, rc.p1_mode); }},
        {"[controller]\np1_mode = \"banana\"\n", [](const RC& rc) { EXPECT_EQ(1, rc.p1_mode); EXPECT_TRUE(rc.controller_modes_set); }},
        {"[controller]\np1_device = \"keyboard\"\np2_device = \"\"\nlock_mode = true\nlock_device = true\n",
         [](const RC& rc) {
             EXPECT_TRUE(rc.p1_device_set);
             EXPECT_EQ("keyboard", rc.p1_device);
             // An empty device name counts as not given.
             EXPECT_FALSE(rc.p2_device_set);
             EXPECT_TRUE(rc.lock_mode && rc.lock_device);
             // The device and lock keys say nothing about modes, so this flag stays false; the
             // mode and analog keys are what set it.
             EXPECT_FALSE(rc.controller_modes_set);
         }},
        {"[controller]\ndeadzone = 0\nanti_deadzone = 32767\n",
         [](const RC& rc) {
             // 0 is a legal value, so the flag is what shows that the key was present.
             EXPECT_TRUE(rc.deadzone_set && rc.anti_deadzone_set);
             EXPECT_EQ(0, rc.deadzone);
             EXPECT_EQ(32767, rc.anti_deadzone);
         }},
        {"[controller]\ndeadzone = 32767\nanti_deadzone = 0\n", [](const RC& rc) { EXPECT_EQ(32767, rc.deadzone); }},
        {"[controller]\nmultitap_port = 2\nmultitap = false\nmultitap_analog = false\nlegacy_pad_config = true\n",
         [](const RC& rc) {
             EXPECT_TRUE(rc.multitap_port_set && rc.multitap_set && rc.multitap_analog_set);
             EXPECT_EQ(2, rc.multitap_port);
             // Both were given as false; the set flags above keep that apart from missing keys.
             EXPECT_FALSE(rc.multitap || rc.multitap_analog);
             EXPECT_TRUE(rc.legacy_pad_config);
         }},
        {"[controller]\nmultitap_port = 1\n", [](const RC& rc) { EXPECT_EQ(1, rc.multitap_port); }},
        {"[controller]\ndirect_shortcut = \"fast_forward_toggle\"\ndirect_shortcut_button = \"\"\n",
         [](const RC& rc) { EXPECT_EQ("fast_forward_toggle", rc.direct_shortcut); EXPECT_EQ("", rc.direct_shortcut_button); }},
        {"[controller]\ndirect_shortcut = \"rewind\"\ndirect_shortcut_button = \"back\"\n",
         [](const RC& rc) { EXPECT_EQ("back", rc.direct_shortcut_button); }},
        {"[controller]\ndirect_shortcut_button = 5\n", [](const RC& rc) { EXPECT_EQ("", rc.direct_shortcut_button); }},
        {"[controller]\nexperimental_jogcon_force_feedback = true\nexperimental_jogcon_force_feedback_invert = true\n",
         [](const RC& rc) {
             EXPECT_TRUE(rc.experimental_jogcon_force_feedback && rc.experimental_jogcon_force_feedback_invert);
         }},
    };
    run(std::begin(ok), std::end(ok));
}

TEST(RuntimeBlock, TimingLauncherAudioControllerRefused) {
    // One message covers three faults: a misaligned address, an address outside main RAM and a bad
    // size.
    const std::string gate_addr =
        "[timing] guest_cycle_scale_gate: addr must be an aligned main-RAM address and size 1, 2 or 4";
    // Nine plain predicates, one over the limit of 8. A comma is put before each entry but the
    // first, to keep the TOML array well formed and let the load get as far as the count.
    std::string nine = "[timing]\nguest_cycle_scale_gate = [";
    for (int i = 0; i < 9; ++i) nine += std::string(i ? "," : "") + "{addr = 0, value = 0}";
    nine += "]\n";
    // Hybrid and hybrid are both refused, for the default as well as for a single pad, unlike an
    // unknown word, which loads and gives analog.
    const std::string hybrid =
        "[controller] pad mode \"hybrid\" is not selectable. Hybrid is a game-owned mod policy, not a game.toml "
        "value. Use \"analog\" or \"digital\" here.";
    // With no size given it is 4, so 0x80010002 is misaligned. 0x00800000 is one byte past the
    // range and 0x1F800000 is not main RAM. addr = -4 is a multiple of 4 but fails on the 32-bit
    // range, with its own message. A missing addr or value is reported by the TOML reader, hence
    // the prefix comparison. direct_shortcut is case-sensitive, unlike the modes, and needs its
    // button key: an empty button passes, a missing one does not.
    const Refused bad[] = {
        {"[mirradel_timing]\nextra_early = 61\n", "[mirradel_timing] extra_early out of range (0..60): 61"},
        {"[mirradel_timing]\nextra_late = -1\n", "[mirradel_timing] extra_late out of range (0..60): -1"},
        {"[mirradel_timing]\nmode = 1\n", k_type_string, true},
        {"[timing]\nguest_cycle_scale = 65\n", "[timing] guest_cycle_scale must be 1..64"},
        {"[timing]\nguest_cycle_scale = 0\n", "[timing] guest_cycle_scale must be 1..64"},
        {"[timing]\nguest_cycle_scale_gated = 1\n", k_type_bool, true},
        {"[timing]\nguest_cycle_scale_gate = {addr = 0x80010002, value = 1}\n", gate_addr},
        {"[timing]\nguest_cycle_scale_gate = {addr = 0x00800000, value = 1}\n", gate_addr},
        {"[timing]\nguest_cycle_scale_gate = {addr = 0x1F800000, value = 1, size = 1}\n", gate_addr},
        {"[timing]\nguest_cycle_scale_gate = {addr = 0, value = 1, size = 3}\n", gate_addr},
        {"[timing]\nguest_cycle_scale_gate = {addr = 0, value = 1, size = 0}\n", gate_addr},
        {nine, "[timing] guest_cycle_scale_gate: at most 8 predicates"},
        {"[timing]\nguest_cycle_scale_gate = {addr = 0}\n", "[error] key \"value\" not found", true},
        {"[timing]\nguest_cycle_scale_gate = {value = 0}\n", "[error] key \"addr\" not found", true},
        {"[timing]\nguest_cycle_scale_gate = {addr = -4, value = 0}\n",
         "[timing] guest_cycle_scale_gate: addr must be 0..0xFFFFFFFF"},
        {"[timing]\nguest_cycle_scale_gate = {addr = 0, value = 4294967296}\n",
         "[timing] guest_cycle_scale_gate: value must be 0..0xFFFFFFFF"},
        {"[timing]\nguest_cycle_scale_gate = {addr = 0, value = 0, mask = -1}\n",
         "[timing] guest_cycle_scale_gate: mask must be 0..0xFFFFFFFF"},
        {"[timing]\nguest_cycle_scale_gate = [1]\n", "[error] an element of \"guest_cycle_scale_gate\" must be a table, not an integer", true},
        {"[launcher]\nquick_controls = \"yes\"\n", k_type_bool, true},
        {"[audio]\nbuffer_ms = 29\n", "[audio] buffer_ms out of range (30..500): 29"},
        {"[audio]\nbuffer_ms = 501\n", "[audio] buffer_ms out of range (30..500): 501"},
        {"[audio]\nbuffer_ms = 100.0\n", k_type_int, true},
        {"[audio]\nspu_hq = 0\n", k_type_bool, true},
        {"[controller]\ndefault_mode = \"Hybrid\"\n", hybrid},
        {"[controller]\np2_mode = \"hybrid\"\n", hybrid},
        {"[controller]\np1_analog = \"true\"\n", k_type_bool, true},
        {"[controller]\np1_device = 1\n", k_type_string, true},
        {"[controller]\ndeadzone = 32768\n", "[controller] deadzone out of range (0..32767): 32768"},
        {"[controller]\ndeadzone = -1\n", "[controller] deadzone out of range (0..32767): -1"},
        {"[controller]\nanti_deadzone = 32768\n", "[controller] anti_deadzone out of range (0..32767): 32768"},
        {"[controller]\nanti_deadzone = -1\n", "[controller] anti_deadzone out of range (0..32767): -1"},
        {"[controller]\nmultitap_port = 3\n", "[controller] multitap_port must be 1 or 2, got 3"},
        {"[controller]\nmultitap_port = 0\n", "[controller] multitap_port must be 1 or 2, got 0"},
        {"[controller]\ndirect_shortcut = \"Rewind\"\ndirect_shortcut_button = \"a\"\n",
         "[controller] direct_shortcut must be rewind, save_state_menu, fast_forward or fast_forward_toggle, got "
         "'Rewind'"},
        {"[controller]\ndirect_shortcut = \"\"\n",
         "[controller] direct_shortcut must be rewind, save_state_menu, fast_forward or fast_forward_toggle, got ''"},
        {"[controller]\ndirect_shortcut = \"rewind\"\n", "[controller] direct_shortcut needs direct_shortcut_button"},
        {"[controller]\ndirect_shortcut = \"rewind\"\ndirect_shortcut_button = 1\n", k_type_string, true},
        // Every other table valid: the [controller] key still fails the load.
        {"[video]\nrenderer = \"vulkan\"\n[audio]\nbuffer_ms = 100\n[controller]\nmultitap_port = 9\n",
         "[controller] multitap_port must be 1 or 2, got 9"},
    };
    run(std::begin(bad), std::end(bad));
}
