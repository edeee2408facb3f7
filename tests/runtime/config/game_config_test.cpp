/*
 * Checks load_game_config from the outside: a test writes a game.toml, and where needed a small
 * PS-X EXE, into a temporary project folder, loads it and compares the resulting GameConfig or the
 * text of the exception. Good input is covered field by field, then the defaults, then the
 * fallback from missing keys to the executable header. Bad input follows, with messages compared
 * in full or by their beginning, and at the end a run of randomly damaged files. The executable
 * has to be on disk before the load, since the loader reads its header during the call. Tests
 * share only constants and helpers, and each one makes its own project folder, but the working
 * directory belongs to the whole process and is put back by the test that changes it.
 */
#include "runtime/config/game_config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "runtime/cdrom/psx_exe.h"
#include "tests/runtime/config/config_fixture.h"
#include "tests/support/guest_exe.h"

namespace fs = std::filesystem;
using Kelvane::GameConfig;
using Kelvane::load_game_config;
using kelvane_test::TempProject;

namespace {

// Turns the outcome of a call into a string: the exception's message, or "" when nothing was
// thrown. A test that expects a message therefore also fails if the call succeeds. Only exceptions
// derived from std::exception are caught; another type would escape into the test.
template <typename F>
std::string error_of(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The size check asks for more than the 2048-byte header, so that some text follows it. It has to
// be EXPECT, because a gtest ASSERT returns without a value and cannot be used in a function that
// returns one.
std::vector<uint8_t> hello_exe() {
    auto bytes = kelvane_test::read_file_bytes(kelvane_test::guest_exe_path("hello"));
    EXPECT_GT(bytes.size(), 2048u);
    return bytes;
}

// Stores v in little-endian order, lowest byte first: 0x80010010 becomes 10 00 01 80. There is no
// bounds check, so b must already hold off + 4 bytes.
void put_word(std::vector<uint8_t>& b, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = uint8_t(v >> (8 * i));
}

// A PS-X EXE with hello's header and `text_size` zero bytes of text.
std::vector<uint8_t> exe_with(uint32_t text_size, uint32_t pc, uint32_t stack) {
    std::vector<uint8_t> b = hello_exe();
    // Cutting to the bare header first makes the later resize append zeros; otherwise hello's own
    // code would stay in the text.
    b.resize(2048);
    // Offsets in the PS-X EXE header: 0x10 is the initial pc, 0x1C the text size and 0x30 the
    // initial stack address. The load address is not touched, so files made here keep hello's
    // 0x80010000.
    put_word(b, 0x10, pc);
    put_word(b, 0x1C, text_size);
    put_word(b, 0x30, stack);
    b.resize(2048 + size_t(text_size), 0);
    return b;
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, and the file
// is complete before a loader opens it. Creating the parent folders first matters, as ofstream
// does not create them.
void write_bytes(const fs::path& p, const std::vector<uint8_t>& b) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// The smallest [codegen] table the loader accepts. It starts a new table, so it has to come after
// the [game] keys; a key appended behind it would belong to [codegen]. The leading newline keeps
// the header on its own line whatever precedes it.
const char* k_codegen = "\n[codegen]\nseeds = \"seeds.toml\"\n";

// Every table of the loader, as a title would write it; game.toml sits in a
// sub-folder of the project and names paths relative to the project root.
const char* k_full_toml = R"(# test title
[game]
name = "Test Game"
id = "SLUS-00001"
region = "NTSC-U"
players = 2
exe = 'bin\HELLO.EXE'
discs = ["disc/A.cue", 'disc\B.cue']
disc = "ignored.cue"
disc_serials = ["SLUS_000.01", ""]
disc_crc = "0xDEADBEEF"
disc_sha1 = "ABCDEF0123"

[program]
name = "ignored"

[netplay]
content_negotiation = true
require_cue = true
required_tracks = 3
required_leadout_lba = 0x100000005
required_disc_fp = "ABCDef"
required_disc_fps = ["EF01", "aB"]

[codegen]
seeds = "seeds.toml"
bios_thunks = "/opt/kelvane/thunks.json"
bios_config = "bios/cfg.toml"
strict = false
discovery = "reachable"
mod_instruction_sites = ["80010000", "0x007FFFFC", "A07FFFFC"]
mod_function_entry_funcs = ["80010010"]
hot_funcs = ["80010020", "0x80010030"]
load_charge_batch = true

[[codegen.patch]]
id = "skip-check"
address = "0x80010040"
expected = "0x10400003"
replacement = "00000000"
note = "skip a region check"

[[codegen.patch]]
id = "second"
address = "A0010044"
expected = "0"
replacement = "1"

[video]
offer_vulkan = true

[data_shards]
funcs = ["80020000", "80020100"]

[load_accel.vsync_query]
func = "80030000"
counter_addr = "800A0000"
gpustat_ptr_addr = "800A0004"
timer1_ptr_addr = "800A0008"
timer1_cache_addr = "800A000C"
event_horizon_sites = ["80030100", "80030200"]
event_horizon_extra_sites = ["80030300"]
event_horizon_any = true

[mirradel_timing]
mode = "stock"
)";

}  // namespace

// The text uses both spellings of a hex value, both slash directions and keys that lose to others,
// so several checks below are about which input wins and not just about a value being copied.
TEST(GameConfigLoad, RealisticFileLoadsEveryTableFieldByField) {
    TempProject proj;
    // The marker sits one level above config/game.toml. Without it the root would be the config
    // folder, and bin\HELLO.EXE would be looked for in the wrong place.
    proj.write(".gitignore", "");
    // The [game] table gives no addresses, so this file has to exist for the load to succeed.
    write_bytes(proj.dir() / "bin" / "HELLO.EXE", hello_exe());
    const fs::path toml = proj.write("config/game.toml", k_full_toml);
    const fs::path root = proj.dir();

    const GameConfig gc = load_game_config(toml);
    EXPECT_EQ(toml, gc.config_path);
    EXPECT_EQ(root, gc.project_root);
    EXPECT_EQ("Test Game", gc.name);
    EXPECT_EQ("SLUS-00001", gc.id);
    EXPECT_EQ("NTSC-U", gc.region);
    EXPECT_EQ(2, gc.players);
    // The backslash in 'bin\HELLO.EXE' is taken as a folder separator. TOML leaves it alone
    // because the string is in single quotes.
    EXPECT_EQ(root / "bin/HELLO.EXE", gc.exe_path);
    // From the executable header: hello's 0x800-byte text rounds up to a page.
    EXPECT_EQ(0x80010000u, gc.load_address);
    EXPECT_EQ(0x80010000u, gc.entry_pc);
    EXPECT_EQ(0x1000u, gc.text_size);
    EXPECT_EQ(0x801FFF00u, gc.stack_base);
    // `discs` wins over `disc`, so ignored.cue does not appear.
    EXPECT_EQ((std::vector<fs::path>{root / "disc/A.cue", root / "disc/B.cue"}), gc.discs);
    // An empty serial keeps its place in the list instead of being dropped.
    EXPECT_EQ((std::vector<std::string>{"SLUS_000.01", ""}), gc.disc_serials);
    EXPECT_TRUE(gc.has_disc_crc);
    EXPECT_EQ(0xDEADBEEFu, gc.disc_crc);
    // Hashes and fingerprints are stored in lower case whatever the file uses, so later
    // comparisons must use lower case too.
    EXPECT_EQ("abcdef0123", gc.disc_sha1);

    EXPECT_TRUE(gc.content_negotiation);
    EXPECT_TRUE(gc.require_cue);
    EXPECT_EQ(3, gc.required_tracks);
    EXPECT_TRUE(gc.has_required_leadout_lba);
    // The file says 0x100000005, which needs 33 bits; dropping the top bit leaves 5.
    EXPECT_EQ(5, gc.required_leadout_lba);  // low 32 bits
    EXPECT_EQ("abcdef", gc.required_disc_fp);
    EXPECT_EQ((std::vector<std::string>{"ef01", "ab"}), gc.required_disc_fps);

    EXPECT_EQ(root / "seeds.toml", gc.seeds);
    // A path that is already absolute is not joined to the root.
    EXPECT_EQ(fs::path("/opt/kelvane/thunks.json"), gc.bios_thunks);
    EXPECT_EQ(root / "bios/cfg.toml", gc.bios_config);
    // The file has no out_dir key, so this is the default.
    EXPECT_EQ(root / "generated", gc.out_dir);
    EXPECT_FALSE(gc.strict);
    EXPECT_EQ("reachable", gc.discovery);
    // With no out_stem key, the executable's name without folder and extension is used.
    EXPECT_EQ("HELLO", gc.out_stem);
    ASSERT_EQ(2u, gc.patches.size());
    EXPECT_EQ("skip-check", gc.patches[0].id);
    EXPECT_EQ(0x80010040u, gc.patches[0].address);
    EXPECT_EQ(0x10400003u, gc.patches[0].expected);
    EXPECT_EQ(0u, gc.patches[0].replacement);
    EXPECT_EQ("skip a region check", gc.patches[0].note);
    EXPECT_EQ("second", gc.patches[1].id);
    // The address keeps the segment it was written with; it is not rewritten to 0x80010044.
    EXPECT_EQ(0xA0010044u, gc.patches[1].address);
    EXPECT_EQ(0u, gc.patches[1].expected);
    EXPECT_EQ(1u, gc.patches[1].replacement);
    EXPECT_EQ("", gc.patches[1].note);

    EXPECT_TRUE(gc.offer_vulkan);
    EXPECT_TRUE(gc.runtime.offer_vulkan);  // both read the one key
    EXPECT_EQ((std::vector<uint32_t>{0x80020000u, 0x80020100u}), gc.data_shard_funcs);
    // The three RAM segments are all accepted, and each site is stored as written and in file
    // order.
    EXPECT_EQ((std::vector<uint32_t>{0x80010000u, 0x007FFFFCu, 0xA07FFFFCu}), gc.mod_instruction_sites);
    EXPECT_EQ((std::vector<uint32_t>{0x80010010u}), gc.mod_function_entry_funcs);
    EXPECT_EQ((std::vector<uint32_t>{0x80010020u, 0x80010030u}), gc.hot_funcs);
    EXPECT_TRUE(gc.load_charge_batch);
    // load_charge_batch is on but no list of its own is given, so the list is a copy of hot_funcs.
    EXPECT_EQ(gc.hot_funcs, gc.load_charge_batch_funcs);

    EXPECT_EQ(0x80030000u, gc.vsync_query_func);
    EXPECT_EQ(0x800A0000u, gc.vsync_query_counter_addr);
    EXPECT_EQ(0x800A0004u, gc.vsync_query_gpustat_ptr_addr);
    EXPECT_EQ(0x800A0008u, gc.vsync_query_timer1_ptr_addr);
    EXPECT_EQ(0x800A000Cu, gc.vsync_query_timer1_cache_addr);
    EXPECT_EQ((std::vector<uint32_t>{0x80030100u, 0x80030200u}), gc.event_horizon_sites);
    EXPECT_EQ((std::vector<uint32_t>{0x80030300u}), gc.event_horizon_extra_sites);
    EXPECT_TRUE(gc.event_horizon_any);

    // A default RuntimeConfig with two changes must equal the loaded one. The mere presence of
    // [mirradel_timing] sets its flag, even though mode "stock" changes nothing else that the
    // comparison sees.
    Kelvane::RuntimeConfig rc;
    rc.mirradel_timing_set = true;
    rc.offer_vulkan = true;
    EXPECT_TRUE(rc == gc.runtime);
}

// Also shows that [program] can stand in for [game] and `rom` for `exe`. load_address and
// text_size must be given, since x.bin is never written and has no header to offer.
TEST(GameConfigLoad, MinimalFileKeepsEveryDefault) {
    TempProject proj;
    const fs::path toml = proj.write(
        "game.toml", std::string("[program]\nname = \"n\"\nrom = \"x.bin\"\nload_address = \"80010000\"\n"
                                 "text_size = \"1000\"\n") + k_codegen);
    const GameConfig gc = load_game_config(toml);
    EXPECT_EQ(proj.dir(), gc.project_root);  // no marker: the file's own folder
    EXPECT_EQ("", gc.id);
    EXPECT_EQ(1, gc.players);
    EXPECT_EQ(0x80010000u, gc.entry_pc);  // no header: the load address
    EXPECT_EQ(0x801FFFF0u, gc.stack_base);
    EXPECT_TRUE(gc.discs.empty());
    EXPECT_FALSE(gc.has_disc_crc);
    EXPECT_FALSE(gc.has_required_leadout_lba);
    EXPECT_TRUE(gc.strict);
    EXPECT_EQ("whole-image", gc.discovery);
    EXPECT_EQ("x", gc.out_stem);
    // An absent optional path stays empty; joining it to the root would have produced the root
    // folder itself.
    EXPECT_EQ(fs::path(), gc.bios_thunks);
    EXPECT_FALSE(gc.offer_vulkan);
    EXPECT_FALSE(gc.load_charge_batch);
    EXPECT_TRUE(gc.load_charge_batch_funcs.empty());
    EXPECT_EQ(0u, gc.vsync_query_func);
    // Comparing with a default object would not notice a default that changed on both sides, so
    // some values are also spelled out below.
    EXPECT_TRUE(gc.runtime == Kelvane::RuntimeConfig{});
    EXPECT_EQ("en", gc.runtime.language);
    EXPECT_EQ(180, gc.runtime.buffer_ms);
    EXPECT_EQ(4, gc.runtime.aspect_num);
    EXPECT_EQ(3, gc.runtime.aspect_den);
}

TEST(GameConfigLoad, ExecutableHeaderFallbacks) {
    // The expected columns show three rules. A header text size is rounded up to a multiple of
    // 0x1000: 0x1234 becomes 0x2000, while 0x2000 stays. A stack word of zero gives the default
    // 0x801FFFF0. A key replaces the header value and is not rounded, so "300" stays 0x300, while
    // the stack, which has no key in that row, still comes from the header.
    struct Case {
        const char* name;
        uint32_t text_size, pc, stack;  // of the written EXE
        const char* keys;               // extra [game] keys
        uint32_t load, entry, text, stack_base;
    } cases[] = {
        {"odd text size rounds up", 0x1234, 0x80010010, 0x801FFF00, "", 0x80010000, 0x80010010, 0x2000, 0x801FFF00},
        {"page text size kept", 0x2000, 0x80010000, 0x801FF000, "", 0x80010000, 0x80010000, 0x2000, 0x801FF000},
        {"zero stack word", 0x800, 0x80010000, 0, "", 0x80010000, 0x80010000, 0x1000, 0x801FFFF0},
        {"keys win over the header", 0x800, 0x80010000, 0x801FFF00,
         "load_address = \"80020000\"\nentry_pc = \"80020008\"\ntext_size = \"300\"\n", 0x80020000, 0x80020008, 0x300,
         0x801FFF00},
    };
    for (const auto& c : cases) {
        TempProject proj;
        write_bytes(proj.dir() / "main.exe", exe_with(c.text_size, c.pc, c.stack));
        // The extra keys go between the [game] keys and k_codegen, so that they still belong to
        // [game].
        const fs::path toml = proj.write(
            "game.toml", std::string("[game]\nname = \"n\"\nexe = \"main.exe\"\n") + c.keys + k_codegen);
        const GameConfig gc = load_game_config(toml);
        EXPECT_EQ(c.load, gc.load_address) << c.name;
        EXPECT_EQ(c.entry, gc.entry_pc) << c.name;
        EXPECT_EQ(c.text, gc.text_size) << c.name;
        EXPECT_EQ(c.stack_base, gc.stack_base) << c.name;
    }
}

TEST(GameConfigLoad, AllFourHeaderKeysNeverOpenTheExecutable) {
    TempProject proj;
    fs::create_directories(proj.dir() / "main.exe");  // opening it would fail
    // Four different small values show that no key is stored in another's field. They also show
    // that keys are taken as they are: a text size of 3 is not rounded up, and an odd load address
    // is accepted.
    const fs::path toml = proj.write(
        "game.toml", std::string("[game]\nname = \"n\"\nexe = \"main.exe\"\nload_address = \"1\"\n"
                                 "entry_pc = \"2\"\ntext_size = \"3\"\nstack_base = \"4\"\n") +
                         k_codegen);
    const GameConfig gc = load_game_config(toml);
    EXPECT_EQ(1u, gc.load_address);
    EXPECT_EQ(2u, gc.entry_pc);
    EXPECT_EQ(3u, gc.text_size);
    EXPECT_EQ(4u, gc.stack_base);
}

// A header that cannot be used is treated like a missing one, so the load fails on the first key
// it then lacks and does not report the executable itself.
TEST(GameConfigLoad, BrokenExecutablesOnlyMeanNoHeader) {
    // Sizes that run past the file, a huge text size, a cut header, a folder.
    std::vector<std::vector<uint8_t>> bad;
    // The file is 2048 + 0x800 = 4096 bytes long, but the patched header claims 0x1000 bytes of
    // text, which would end at 6144.
    auto long_size = exe_with(0x800, 0x80010000, 0);
    put_word(long_size, 0x1C, 0x1000);
    bad.push_back(long_size);
    // In 32 bits 2048 + 0xFFFFFFFF wraps round to 2047, which is below the file size, so a bounds
    // check done in that width would let this header through.
    auto huge = exe_with(0x800, 0x80010000, 0);
    put_word(huge, 0x1C, 0xFFFFFFFFu);
    bad.push_back(huge);
    const auto hello = hello_exe();
    // 100 bytes still include the pc, text size and stack words, which end at offset 52, so
    // finding those words is not enough for a header to count.
    bad.push_back(std::vector<uint8_t>(hello.begin(), hello.begin() + 100));
    // An empty vector gives a file of zero bytes.
    bad.push_back({});
    for (size_t i = 0; i < bad.size(); ++i) {
        TempProject proj;
        write_bytes(proj.dir() / "main.exe", bad[i]);
        const fs::path toml = proj.write("game.toml", std::string("[game]\nname = \"n\"\nexe = \"main.exe\"\n") + k_codegen);
        // Both load_address and text_size are missing; load_address is reported because it is
        // looked up first.
        EXPECT_EQ("game.toml: missing 'load_address' in [game] and could not auto-detect from EXE header",
                  error_of([&] { load_game_config(toml); }))
            << i;
    }
}

TEST(GameConfigLoad, GameTableEdgeCases) {
    // The checks are plain function pointers, so their lambdas cannot capture anything; the root,
    // which differs for each case, is passed in.
    struct Case {
        const char* name;
        const char* game;  // [game] body after name
        void (*check)(const GameConfig&, const fs::path& root);
    } cases[] = {
        {"exe wins over rom", "exe = \"a.exe\"\nrom = \"b.exe\"\n",
         [](const GameConfig& gc, const fs::path& root) {
             EXPECT_EQ(root / "a.exe", gc.exe_path);
             EXPECT_EQ("a", gc.out_stem);
         }},
        {"rom in a sub-folder gives only its name as stem", "rom = 'sub\\dir\\GAME.BIN'\n",
         [](const GameConfig& gc, const fs::path& root) {
             // Both backslashes become separators, and the stem drops the sub-folders as well as
             // the extension.
             EXPECT_EQ(root / "sub/dir/GAME.BIN", gc.exe_path);
             EXPECT_EQ("GAME", gc.out_stem);
         }},
        {"an empty discs array hides disc", "exe = \"a\"\ndiscs = []\ndisc = \"d.cue\"\n",
         [](const GameConfig& gc, const fs::path&) { EXPECT_TRUE(gc.discs.empty()); }},
        {"disc alone gives one disc", "exe = \"a\"\ndisc = \"d.cue\"\n",
         [](const GameConfig& gc, const fs::path& root) {
             // Without a `discs` key the single `disc` is used. The case above differs: a `discs`
             // key that is present but empty still wins, and no disc is left.
             EXPECT_EQ((std::vector<fs::path>{root / "d.cue"}), gc.discs);
         }},
        {"negative players kept", "exe = \"a\"\nplayers = -3\n",
         [](const GameConfig& gc, const fs::path&) { EXPECT_EQ(-3, gc.players); }},
        {"wide players keep their low 32 bits", "exe = \"a\"\nplayers = 0x100000002\n",
         [](const GameConfig& gc, const fs::path&) { EXPECT_EQ(2, gc.players); }},
        {"absolute paths stay", "exe = \"/abs/x.exe\"\ndisc = \"/abs/d.cue\"\n",
         [](const GameConfig& gc, const fs::path&) {
             EXPECT_EQ(fs::path("/abs/x.exe"), gc.exe_path);
             // at(0) throws on an empty list, so a missing disc fails the test instead of reading
             // out of bounds.
             EXPECT_EQ(fs::path("/abs/d.cue"), gc.discs.at(0));
         }},
    };
    for (const auto& c : cases) {
        TempProject proj;
        // load_address and text_size are always supplied, so the executables named in the cases
        // need not exist.
        const fs::path toml =
            proj.write("game.toml", std::string("[game]\nname = \"n\"\nload_address = \"80010000\"\n"
                                                "text_size = \"800\"\n") +
                                        c.game + k_codegen);
        // The checks run inside lambdas that do not know the case, so the trace adds its name to
        // their failures.
        SCOPED_TRACE(c.name);
        c.check(load_game_config(toml), proj.dir());
    }
}

TEST(GameConfigLoad, CodegenAndLoadAccelEdgeCases) {
    // The instruction-site case holds the upper limit: 0x7FFFFC is the last word below 8 MB, and
    // it is accepted through each of the three segments, as is address 0. The matching refusal,
    // 80800000, is among the broken files further down.
    struct Case {
        const char* name;
        const char* tables;  // appended after [game]; must hold [codegen]
        void (*check)(const GameConfig&);
    } cases[] = {
        {"explicit batch list wins over hot_funcs",
         "[codegen]\nseeds = \"s\"\nhot_funcs = [\"1\"]\nload_charge_batch = true\nload_charge_batch_funcs = [\"2\"]\n",
         [](const GameConfig& gc) { EXPECT_EQ((std::vector<uint32_t>{2}), gc.load_charge_batch_funcs); }},
        {"batch off leaves the list empty", "[codegen]\nseeds = \"s\"\nhot_funcs = [\"1\"]\n",
         [](const GameConfig& gc) { EXPECT_TRUE(gc.load_charge_batch_funcs.empty()); }},
        {"last words of main RAM are instruction sites",
         "[codegen]\nseeds = \"s\"\nmod_instruction_sites = [\"807FFFFC\", \"A07FFFFC\", \"007FFFFC\", \"0\"]\n",
         [](const GameConfig& gc) { EXPECT_EQ(4u, gc.mod_instruction_sites.size()); }},
        {"out_stem as written", "[codegen]\nseeds = \"s\"\nout_stem = \"Main.EXE\"\n",
         [](const GameConfig& gc) { EXPECT_EQ("Main.EXE", gc.out_stem); }},
        {"video without offer_vulkan", "[codegen]\nseeds = \"s\"\n[video]\nrenderer = \"opengl\"\n",
         [](const GameConfig& gc) { EXPECT_FALSE(gc.offer_vulkan); }},
        {"vsync_query with only sites keeps defaults",
         "[codegen]\nseeds = \"s\"\n[load_accel.vsync_query]\nevent_horizon_sites = [\"1\"]\nevent_horizon_any = true\n",
         [](const GameConfig& gc) {
             // The five addresses of the table act as one switch. With none of them given, the
             // event horizon keys are ignored even though the file sets both.
             EXPECT_TRUE(gc.event_horizon_sites.empty());
             EXPECT_FALSE(gc.event_horizon_any);
         }},
        {"vsync_query func zero accepted",
         "[codegen]\nseeds = \"s\"\n[load_accel.vsync_query]\nfunc = \"0\"\ncounter_addr = \"1\"\n"
         "gpustat_ptr_addr = \"2\"\ntimer1_ptr_addr = \"3\"\ntimer1_cache_addr = \"4\"\n",
         [](const GameConfig& gc) {
             // What counts is that the key is present, not that its value is non-zero, so func =
             // "0" completes the group of five.
             EXPECT_EQ(0u, gc.vsync_query_func);
             EXPECT_EQ(4u, gc.vsync_query_timer1_cache_addr);
         }},
        {"empty load_accel", "[codegen]\nseeds = \"s\"\n[load_accel]\n",
         [](const GameConfig& gc) { EXPECT_EQ(0u, gc.vsync_query_counter_addr); }},
        {"unknown tables and keys are ignored", "[codegen]\nseeds = \"s\"\nfuture = 1\n[other]\nx = 2\n",
         [](const GameConfig& gc) { EXPECT_EQ("whole-image", gc.discovery); }},
    };
    for (const auto& c : cases) {
        TempProject proj;
        // Zero is a valid value for both keys, and giving them keeps the loader from needing the
        // executable "a".
        const fs::path toml = proj.write("game.toml", std::string("[game]\nname = \"n\"\nexe = \"a\"\n"
                                                                  "load_address = \"0\"\ntext_size = \"0\"\n") +
                                                          c.tables);
        SCOPED_TRACE(c.name);
        c.check(load_game_config(toml));
    }
}

TEST(GameConfigLoad, ByteOrderMarkIsAccepted) {
    TempProject proj;
    // A \x escape takes in every hex digit that follows it, so it matters that '[' comes next and
    // ends \xBF. If the mark were left in the text, the first header would not be read as [game].
    const fs::path toml = proj.write(
        "game.toml", std::string("\xEF\xBB\xBF[game]\nname = \"n\"\nexe = \"a\"\nload_address = \"0\"\ntext_size = \"0\"\n") +
                         k_codegen);
    EXPECT_EQ("n", load_game_config(toml).name);
}

TEST(GameConfigLoad, RelativePathIsMadeAbsolute) {
    TempProject proj;
    proj.write("game.toml", std::string("[game]\nname = \"n\"\nexe = \"a\"\nload_address = \"0\"\ntext_size = \"0\"\n") +
                                k_codegen);
    // The working directory is process-wide. It is saved here and restored before proj goes away,
    // so later tests do not start in a folder that no longer exists.
    const fs::path cwd = fs::current_path();
    fs::current_path(proj.dir());
    // error_of keeps a failed load from skipping the restore below. A wrong path is thrown as an
    // exception for the same reason: the result comes out as a string and is checked afterwards.
    const std::string error = error_of([] {
        const GameConfig gc = load_game_config("game.toml");
        if (gc.config_path != fs::current_path() / "game.toml") throw std::runtime_error("not absolute");
    });
    fs::current_path(cwd);
    EXPECT_EQ("", error);
}

TEST(GameConfigLoad, BrokenFilesGiveTheirExactMessages) {
    // A [game] table with nothing missing, so that cases built on it fail only on what they
    // append.
    const std::string game = "[game]\nname = \"n\"\nexe = \"a\"\nload_address = \"0\"\ntext_size = \"0\"\n";
    // Used by two cases: an empty [quality] table and a plain `quality = 3` are refused alike, so
    // the presence of the name is enough.
    const std::string quality =
        "{}: [quality.*] graphics presets are no longer supported; delete the [quality] tables (the title's "
        "[video] keys are its only look, and players adjust it through the built-in CRT Filter and Image "
        "Filtering mods, docs/config_schema.md)";
    // Several texts lack more than one thing, and their messages fix the order of the checks: with
    // exe, addresses and [codegen] all missing, exe is named. Patch addresses are compared without
    // their segment bits, so 80010000 and A0010000 both become 0x00010000 and clash. The text that
    // begins with a zero byte passes its length, 8, because a C string would end at that byte. The
    // invalid UTF-8 cases are a cut two-byte sequence, an encoded surrogate and an overlong slash.
    struct Case {
        std::string text;
        std::string message;  // "{}" stands for the absolute path
        bool exact;           // else the message must begin with it
    } cases[] = {
        {"[codegen]\nseeds = \"s\"\n", "{}: missing [game] (or [program]) block", true},
        {"[game]\nname = \"n\"\n", "{}: [game] missing 'exe' or 'rom' field", true},
        {"[game]\nname = \"n\"\nexe = \"none.exe\"\n",
         "game.toml: missing 'load_address' in [game] and could not auto-detect from EXE header", true},
        {"[game]\nname = \"n\"\nexe = \"none.exe\"\nload_address = \"0\"\n",
         "game.toml: missing 'text_size' in [game] and could not auto-detect from EXE header", true},
        {"[game]\nname = \"n\"\nexe = \"a\"\nload_address = \"xyz\"\n",
         "config field 'game.load_address': expected hex string, got 'xyz' (stoul)", true},
        {"[game]\nname = \"n\"\nexe = \"a\"\nload_address = \"0\"\ntext_size = \"0\"\ndisc_crc = \"1FFFFFFFF\"\n",
         "config field 'game.disc_crc': expected hex string, got '1FFFFFFFF' (stoul)", true},
        {game, "{}: missing [codegen] block", true},
        {game + "[codegen]\nout_dir = \"g\"\n", "{}: [codegen] missing 'seeds' field", true},
        {game + "[codegen]\nseeds = \"s\"\ndiscovery = \"Reachable\"\n",
         "{}: [codegen].discovery must be 'whole-image' or 'reachable'", true},
        {game + "[codegen]\nseeds = \"s\"\n[[codegen.patch]]\nid = \"\"\naddress = \"1\"\nexpected = \"0\"\n"
                "replacement = \"0\"\n",
         "codegen.patch.id must not be empty", true},
        {game + "[codegen]\nseeds = \"s\"\n[[codegen.patch]]\nid = \"p\"\naddress = \"80010002\"\nexpected = \"0\"\n"
                "replacement = \"0\"\n",
         "{}: codegen patch 'p' address 0x80010002 is not instruction-aligned", true},
        {game + "[codegen]\nseeds = \"s\"\n[[codegen.patch]]\nid = \"p\"\naddress = \"80010000\"\nexpected = \"0\"\n"
                "replacement = \"0\"\n[[codegen.patch]]\nid = \"p\"\naddress = \"80010008\"\nexpected = \"0\"\n"
                "replacement = \"0\"\n",
         "{}: duplicate [[codegen.patch]] id 'p'", true},
        {game + "[codegen]\nseeds = \"s\"\n[[codegen.patch]]\nid = \"p\"\naddress = \"80010000\"\nexpected = \"0\"\n"
                "replacement = \"0\"\n[[codegen.patch]]\nid = \"q\"\naddress = \"A0010000\"\nexpected = \"0\"\n"
                "replacement = \"0\"\n",
         "{}: duplicate [[codegen.patch]] physical address 0x00010000 (KUSEG/KSEG aliases are one site)", true},
        {game + "[codegen]\nseeds = \"s\"\n[[codegen.patch]]\nid = \"p\"\naddress = \"80010000\"\n"
                "replacement = \"0\"\n",
         "[error] key \"expected\" not found", false},
        {game + "[codegen]\nseeds = \"s\"\nmod_instruction_sites = [\"80800000\"]\n",
         "mod instruction site must be aligned main RAM", true},
        {game + "[codegen]\nseeds = \"s\"\nmod_instruction_sites = [\"80010002\"]\n",
         "mod instruction site must be aligned main RAM", true},
        {game + "[codegen]\nseeds = \"s\"\nmod_instruction_sites = [\"C0000000\"]\n",
         "mod instruction site must be aligned main RAM", true},
        {game + "[codegen]\nseeds = \"s\"\n[load_accel.vsync_query]\nfunc = \"0\"\ncounter_addr = \"1\"\n"
                "gpustat_ptr_addr = \"2\"\ntimer1_ptr_addr = \"3\"\n",
         "{}: [load_accel.vsync_query] func, counter_addr, gpustat_ptr_addr, timer1_ptr_addr, and "
         "timer1_cache_addr must be set together",
         true},
        {game + "[codegen]\nseeds = \"s\"\n[quality]\n", quality, true},
        {"quality = 3\n" + game + "[codegen]\nseeds = \"s\"\n", quality, true},
        // The TOML reader's own errors pass through.
        {"[game]\nexe = \"a\"\n", "[error] key \"name\" not found", false},
        {"[game]\nname = \"n\"\nexe = \"a\"\nload_address = 0x80010000\n",
         "[error] \"load_address\" must be a string, not an integer", false},
        {game + "[codegen]\nseeds = \"s\"\nstrict = 1\n", "[error] \"strict\" must be a boolean, not an integer", false},
        {"runtime = 5\n" + game + "[codegen]\nseeds = \"s\"\n", "[error] \"runtime\" must be a table, not an integer",
         false},
        {"codegen = 5\n" + game, "[error] \"codegen\" must be a table, not an integer", false},
        {game + "[codegen]\nseeds = \"s\"\npatch = [1]\n", "[error] an element of \"patch\" must be a table, not an integer",
         false},
        {"[game\nname = 1\n", "TOML syntax error in {}: [error] ", false},
        // Past 64 bits a number is refused, not saturated.
        {"[game]\nname = \"n\"\nexe = \"a\"\nplayers = 99999999999999999999\n",
         "TOML syntax error in {}: [error] Error while parsing decimal integer: '99999999999999999999' is not "
         "representable in 64 bits\n --> {}\n  |\n 4 | players = 99999999999999999999",
         false},
        {std::string("\x00\x01[game]", 8), "TOML syntax error in {}: [error] ", false},
        {std::string("\xFF\xFE[game]"), "TOML syntax error in {}: invalid UTF-8 on line 1", true},
        {"[game]\nname = 'ab\xC3'\n", "TOML syntax error in {}: invalid UTF-8 on line 2", true},
        {"[game]\nname = \"\xED\xA0\x80\"\n", "TOML syntax error in {}: invalid UTF-8 on line 2", true},
        {"[game]\nname = \"\xC0\xAF\"\n", "TOML syntax error in {}: invalid UTF-8 on line 2", true},
        {"x = " + std::string(5000, '[') + std::string(5000, ']') + "\n",
         "TOML syntax error in {}: arrays or inline tables nested deeper than 128 on line 1", true},
    };
    for (const auto& c : cases) {
        TempProject proj;
        const fs::path toml = proj.write("game.toml", c.text);
        std::string expected = c.message;
        // Replaces every "{}", since a syntax error can name the file twice. The search starts
        // from the beginning each time, so it relies on the path containing no "{}" of its own.
        for (size_t at; (at = expected.find("{}")) != std::string::npos;) expected.replace(at, 2, toml.string());
        const std::string got = error_of([&] { load_game_config(toml); });
        // For the other cases only the beginning is compared, because the TOML library adds its
        // own details after it. substr stops at the end of a shorter message, so an empty result
        // is simply unequal.
        if (c.exact)
            EXPECT_EQ(expected, got) << c.text;
        else
            EXPECT_EQ(expected, got.substr(0, expected.size())) << c.text << "\n" << got;
    }
}

TEST(GameConfigLoad, MissingFilesAndFolders) {
    TempProject proj;
    const fs::path missing = proj.dir() / "none" / "game.toml";
    EXPECT_EQ("game config not found: " + missing.string(), error_of([&] { load_game_config(missing); }));
    // A folder gets past the "not found" check because it exists, and fails only when it is opened
    // as a file, which gives a different message.
    EXPECT_EQ("toml::parse: file open error -> " + proj.dir().string(),
              error_of([&] { load_game_config(proj.dir()); }));
}

// Damages the full text 300 times and requires each load to end in a result or a std::exception. A
// crash, a hang or another exception type would show up as a failed test.
TEST(GameConfigLoad, MutatedFilesFailCleanly) {
    TempProject proj;
    proj.write(".gitignore", "");
    write_bytes(proj.dir() / "bin" / "HELLO.EXE", hello_exe());
    const std::string full = k_full_toml;
    const fs::path toml = proj.dir() / "config" / "game.toml";
    // The fixed seed makes every run use the same damaged texts, so a failure can be repeated. The
    // generator relies on uint32_t wrapping round at 32 bits.
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    int loaded = 0, refused = 0;
    for (int i = 0; i < 300; ++i) {
        std::string text = full;
        if (i % 3 == 0) {
            // The new length lies between 0 and one less than the full size, so at least one byte
            // is always lost and the file may even be empty.
            text.resize(next() % full.size());  // truncated
        } else {
            // Flips 1 + i % 4 single bits: two for i = 1, three for i = 2, one for i = 4. The
            // right side of ^= is evaluated first, so the first draw picks the bit and the second
            // the byte. This text was not truncated, so the modulus is never zero.
            for (int k = 0; k < 1 + i % 4; ++k) text[next() % text.size()] ^= char(1u << (next() % 8));
        }
        proj.write("config/game.toml", text);
        try {
            (void)load_game_config(toml);
            // Loading is a valid outcome, since a flipped bit can land in a comment or turn a
            // value into another acceptable one.
            ++loaded;
        } catch (const std::exception&) {
            ++refused;
        }
    }
    EXPECT_EQ(300, loaded + refused);
    // At least one refusal shows that the damage really reaches the error paths. No minimum is set
    // for files that load.
    EXPECT_GT(refused, 0);
}
