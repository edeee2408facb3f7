/*
 * Feeds short TOML snippets to parse_runtime_block and checks either the resulting RuntimeConfig
 * or the text of the exception it throws. Tests put their cases in tables of Accepted or Refused
 * rows, and the overload of run that fits the row type walks the table. Both overloads go through
 * error_of, which turns an exception into a string, with the empty string standing for a text that
 * parsed. Message wording is therefore part of what is tested: rewording an error in the parser
 * means changing the row here too. The cases share only constants, so rows and tests can be
 * reordered freely.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>

#include "runtime/config/runtime_config.h"

using namespace KelvaneV4;
using RC = RuntimeConfig;

namespace {

// Base for relative paths in the config: memcard_dir "cards" must come out as /proj/root/cards,
// while "/abs/cards" stays as it is.
const std::filesystem::path k_root = "/proj/root";

// Both stages may throw: toml::parse on bad syntax and parse_runtime_block on a bad value.
// "game.toml" is just the source name handed to the TOML library, as the text comes from memory.
RC parse(const std::string& text) {
    std::istringstream is(text);
    return parse_runtime_block(toml::parse(is, "game.toml"), k_root);
}

// The parsed config is thrown away; only the outcome counts. Exceptions not derived from
// std::exception pass through and fail the test directly.
std::string error_of(const std::string& text) {
    try {
        parse(text);
    } catch (const std::exception& e) {
        return e.what();
    }
    // Reached only when nothing was thrown, so callers read the empty string as "accepted".
    return "";
}

// A text that must parse, with the checks to make on its result. A check with an empty body still
// asserts something, since run first requires that the text raises no error.
struct Accepted {
    std::string text;
    std::function<void(const RC&)> check;
};

// Refused: the message must equal `message`, or begin with it when `prefix`.
struct Refused {
    std::string text;
    std::string message;
    // Left out in most rows, which then compare the whole message. Rows set it for errors raised
    // by the TOML library, where just the head of the message is fixed here.
    bool prefix = false;
};

// Stops at the first refused text, because the ASSERT returns from this helper; later rows are
// then not tried, though the calling test goes on.
void run(const Accepted* begin, const Accepted* end) {
    for (auto c = begin; c != end; ++c) {
        // The checks are lambdas that don't know their row, so the trace adds the TOML text to
        // each failure they report.
        SCOPED_TRACE(c->text);
        // The text is parsed twice on purpose: this pass shows an unexpected error as a readable
        // message, and the next one hands a fresh config to the check.
        ASSERT_EQ("", error_of(c->text));
        c->check(parse(c->text));
    }
}

// Uses EXPECT throughout, so one wrong message doesn't hide the rows after it. A text that is
// wrongly accepted yields "" and fails against its message.
void run(const Refused* begin, const Refused* end) {
    for (auto c = begin; c != end; ++c) {
        const std::string got = error_of(c->text);
        // substr clamps to the length of the string, so a message shorter than the expected head
        // compares unequal instead of throwing.
        if (c->prefix)
            EXPECT_EQ(c->message, got.substr(0, c->message.size())) << c->text << "\n" << got;
        else
            EXPECT_EQ(c->message, got) << c->text;
    }
}

// Heads of the TOML library's own type errors, to be matched as prefixes. They name the accessor
// that failed as well as the type, so reading a field through another accessor can break these
// rows even if the value is still refused.
const std::string k_type_string = "[error] toml::value::as_string(): bad_cast to string";
const std::string k_type_int = "[error] toml::value::cast: bad_cast to integer";
const std::string k_type_bool = "[error] toml::value::cast: bad_cast to boolean";
const std::string k_type_float = "[error] toml::value::cast: bad_cast to floating";
const std::string k_type_table = "[error] toml::value::contains(key): bad_cast to table";

}  // namespace

TEST(RuntimeBlock, NoTablesGiveTheDefaults) {
    const RC rc = parse("[game]\nname = \"x\"\n");
    // Comparing with RC{} alone would pass whatever the defaults are; the literals below pin the
    // values themselves, so a changed default shows up.
    EXPECT_TRUE(rc == RC{});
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
    // The one exception: a [mirradel_timing] header sets this flag even with no keys under it, so
    // it has to be set in the expected config before comparing.
    expect.mirradel_timing_set = true;
    EXPECT_TRUE(expect == parse("[localization]\n[runtime]\n[mirradel_timing]\n[timing]\n[video]\n[launcher]\n"
                                "[audio]\n[controller]\n"));
}

TEST(RuntimeBlock, TablesThatAreNotTablesFailWithTheTypeError) {
    for (const char* name : {"localization", "runtime", "mirradel_timing", "timing", "video", "launcher", "audio",
                             "controller"}) {
        // Each name becomes a plain integer key at the top level, such as "audio = 5". The message
        // is cut to the length of the expected head before comparing.
        EXPECT_EQ(k_type_table, error_of(std::string(name) + " = 5\n").substr(0, k_type_table.size())) << name;
    }
}

// The first three rows add one source at a time and so fix the precedence: [runtime] language
// beats [localization] default, which beats [localization] language (es, then fr, then de). The
// rest cover the language list: a missing label falls back to the code, and an entry whose code is
// missing or empty is dropped.
TEST(RuntimeBlock, LocalizationAndLanguage) {
    const Accepted ok[] = {
        {"[localization]\nlanguage = \"es\"\n", [](const RC& rc) { EXPECT_EQ("es", rc.language); }},
        {"[localization]\nlanguage = \"es\"\ndefault = \"fr\"\n", [](const RC& rc) { EXPECT_EQ("fr", rc.language); }},
        {"[localization]\nlanguage = \"es\"\ndefault = \"fr\"\n[runtime]\nlanguage = \"de\"\n",
         [](const RC& rc) { EXPECT_EQ("de", rc.language); }},
        {"[localization]\nlanguages = [{code = \"es\"}, {label = \"L\"}, {code = \"\", label = \"E\"}]\n",
         [](const RC& rc) { EXPECT_EQ((std::vector<RC::LanguageOption>{{"es", "es"}}), rc.languages); }},
        {"[localization]\nlanguages = [{code = \"de\", label = \"Deutsch\"}, {code = \"de\", label = \"again\"}]\n",
         [](const RC& rc) {
             // Repeated codes are kept, in file order; the parser doesn't merge them.
             EXPECT_EQ((std::vector<RC::LanguageOption>{{"de", "Deutsch"}, {"de", "again"}}), rc.languages);
         }},
        {"[localization]\nlanguages = 3\n", [](const RC& rc) { EXPECT_TRUE(rc.languages.empty()); }},
    };
    run(std::begin(ok), std::end(ok));
    // A languages value that isn't an array was ignored above, but once it is an array, each
    // element must be a table and its code a string.
    const Refused bad[] = {
        {"[localization]\nlanguage = 1\n", k_type_string, true},
        {"[localization]\nlanguages = [1]\n", k_type_table, true},
        {"[localization]\nlanguages = [{code = 1}]\n", k_type_string, true},
    };
    run(std::begin(bad), std::end(bad));
}

TEST(RuntimeBlock, RuntimeTableAcceptedValues) {
    // Numeric rows sit on the limits: ports 0 and 65535, instant_max_per_frame 1 and 4096. For
    // overlay_region_floor the segment prefix is ignored in the range check but kept in the
    // result: 0xA0010000 is physical 0x10000, the lowest allowed, and is stored unchanged. In
    // overlay_capture_persist_dir only a whole ".." component is refused, so "..x" and "..." pass.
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
             // on LBA 1, which is allowed because their first LBAs, 2 and 3, differ.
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
             // The _set flag is what tells an explicit false from a key that was never written.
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
             // Strings are read as hex with or without the 0x prefix, so "80010000" is 0x80010000
             // and "0x10" is 16. File order is kept: 9 stays before 1.
             EXPECT_EQ((std::vector<uint32_t>{0x80010000u, 0x10u}), rc.idle_skip_store_counter_sites);
             EXPECT_EQ((std::vector<uint32_t>{9u, 1u}), rc.overlay_native_block);
         }},
        {"[runtime]\noverlay_autocompile_cmd = \"\"\noverlay_autocompile_cmd_tcc = \"tcc -c $IN; rm -rf x\"\n",
         [](const RC& rc) {
             // An empty command counts as not set, unlike window_title, where an empty string does
             // set the flag.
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
    // Common head of the range errors. The value that follows is printed as eight hex digits when
    // it fits 32 bits (0xFFFF gives 0x0000FFFF) and in decimal otherwise (4294967296, -5).
    const std::string floor = "[runtime] overlay_region_floor out of range (0x10000..0x7FFFFF physical, KSEG0/KSEG1 "
                              "prefix allowed): ";
    std::string seventeen = "[runtime]\n";
    // Seventeen routes are one over the limit of 16. Each has its own arm_lba, so the duplicate
    // rule can't be what refuses them.
    for (int i = 0; i < 17; ++i) seventeen += "[[runtime.warm_cd_routes]]\narm_lba = " + std::to_string(i) + "\nlbas = [1]\n";
    // Range rows sit one step outside the limits, such as 65536, 4097, 0xFFFF and 0x800000. The
    // controller error quotes the lower-cased value, hence 'analog' for "Analog". Routes clash
    // when arm and first LBA agree, so [2] and [2, 5] collide; the entry number counts within the
    // array only, leaving out the single route. Paths are checked with both slash styles, and the
    // single-quoted TOML strings keep their backslashes literal.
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
        {"[runtime]\noverlay_region_floor = true\n", "[error] toml::value::as_integer(): ", true},
    };
    run(std::begin(bad), std::end(bad));
}
