// Seeds of the configuration targets: files our writers make (settings,
// input.ini, keybinds.ini), the sample game.toml of every table, profiles and
// option files as the tests write them, a small disc, and one request line
// for every command the debug server runs.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "debug/server/debug_server_core.h"
#include "frontend/host/host_input.h"
#include "frontend/host/keybinds.h"
#include "runtime/config/user_settings.h"
#include "tests/frontend/apply_sample.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/disc_writer.h"

namespace kelvane_test {

namespace {

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// A missing file gives an empty vector, so a writer that failed shows up as an empty seed and not
// as an exception.
std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string scratch(const std::string& name) { return std::string(KELVANE_TEST_OUT_DIR) + "/fuzz-seed-" + name; }

void add_settings(std::vector<FuzzSeed>& out) {
    Kelvane::UserSettings s;
    // Each value is set together with its has_ flag. The values cover a negative number, a
    // fraction, a name whose quotes need escaping in TOML, and array entries for different
    // players.
    s.has_renderer = true;
    s.renderer = 0;
    s.has_window_width = true;
    s.window_width = 1600;
    s.has_vsync = true;
    s.vsync = -1;
    s.has_player_name = true;
    s.player_name = "Seed \"Player\"";
    s.has_aspect_ratio = true;
    s.aspect_w = 16;
    s.aspect_h = 9;
    s.has_fast_forward_speed = true;
    s.fast_forward_speed = 2.5;
    s.has_disc_path = true;
    s.disc_path = "discs/game.cue";
    s.has_pad_device[1] = true;
    s.pad_device[1] = "gamepad:0";
    s.has_pad_deadzone[0] = true;
    s.pad_deadzone[0] = 1000;
    // The writer works on a path, so its output takes the way through a scratch file, which is
    // removed once read.
    const std::string path = scratch("settings.toml");
    Kelvane::save_user_settings(path, s);
    out.push_back({"settings_toml", "seed-written", read_file(path)});
    std::remove(path.c_str());
}

// The reader writes the default file itself when none is there.
void add_input_ini(std::vector<FuzzSeed>& out) {
    const std::string dir = scratch("input");
    // A file left from an earlier run would be read instead of replaced, and the seed would then
    // not be the default.
    std::remove((dir + "/input.ini").c_str());
    std::filesystem::create_directories(dir);
    // Only the folder of this path matters to the seed: input.ini appears beside the name given,
    // not under it.
    load_input_config((dir + "/brightmoor").c_str());
    out.push_back({"input_ini", "seed-default", read_file(dir + "/input.ini")});
    // Written by hand for what this seed adds: a comment after a value, and a mapping section for
    // one controller, named by its 32-digit GUID.
    out.push_back({"input_ini", "seed-sections",
                   bytes_of("[controller]\ndeadzone = 4000\nanti_deadzone = 100\n[mapping]\ncross = a ; b\n"
                            "[mapping.030000005e0400008e02000014010000]\ncircle = b\nl2 = lefttrigger\n")});
    std::filesystem::remove_all(dir);
    // The bindings are global, so they go back to power-on for the builders and tests that follow.
    psx_keybinds_power_on_reset();
}

void add_keybinds(std::vector<FuzzSeed>& out) {
    // The slash at the end is needed, because the file name is appended directly to this string.
    const std::string dir = scratch("keybinds") + "/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    psx_keybinds_power_on_reset();
    // The bindings are changed before the file exists, so the file carries one changed main
    // binding and one changed alternative beside the defaults.
    psx_keybinds_set_button(2, 3, 40);
    psx_keybinds_set_button_alt(1, 2, 513);
    psx_keybinds_init(dir.c_str());  // writes the file: there is none yet
    psx_keybinds_save();
    out.push_back({"keybinds_ini", "seed-written", read_file(dir + "keybinds.ini")});
    std::filesystem::remove_all(dir);
    psx_keybinds_power_on_reset();
}

void add_game_files(std::vector<FuzzSeed>& out) {
    out.push_back({"game_toml", "seed-every-table", bytes_of(apply_sample_game_toml())});
    out.push_back({"game_toml", "seed-small",
                   bytes_of("[game]\nname = \"Seed\"\nid = \"SLUS-00001\"\n[runtime]\ndebug_port = 4370\n")});
    // Addresses are quoted strings, most of them bare hex digits and one with a 0x prefix, so both
    // spellings are in the seed.
    out.push_back(
        {"bios_profile", "seed-complete",
         bytes_of("[program]\nname = \"SCPH\"\nid = \"scph1001\"\nexe = \"bios/SCPH1001.bin\"\nload_address = "
                  "\"0xBFC00000\"\nentry_pc = \"BFC00100\"\ntext_size = \"80000\"\n[program.image]\nsha256 = "
                  "\"ab12\"\nredistributable = true\n[codegen]\nseeds = \"s.toml\"\nout_dir = \"out\"\nstrict = false\n"
                  "[[codegen.bios_vectors]]\nram_addr = \"A0\"\nindex_reg = 9\ntable_rom_addr = \"BFC10000\"\n"
                  "table_count = 3\n[[codegen.bios_aliases]]\nram_addr = \"C0\"\ntarget_key = \"1234\"\n"
                  "[codegen.address_model]\nnormalize_mask = \"1FFFFFFF\"\n[[codegen.address_model.copy]]\nname = "
                  "\"kernel\"\nrom_lo = \"BFC10000\"\nrom_hi = \"BFC20000\"\nram_lo = \"500\"\nruntime_base = "
                  "\"80000500\"\ndispatch_key = \"ram\"\nkernel_bless = true\n[[codegen.install_slots]]\nram_addr = "
                  "\"80002000\"\nlen = \"20\"\nresume = \"none\"\n[codegen.runtime_exports]\nshell_entry_phys = "
                  "\"80030000\"\ndeliver_event_ret = \"BFC0D000\"\n")});
    // Two texts in one seed: the option declarations, a line of three dashes, then the saved
    // values. Both saved values lie within their declared limits, 7 in 0 to 15 and -3 in -5 to 5.
    out.push_back({"game_options", "seed-declared-and-saved",
                   bytes_of("[[option]]\nname = \"volume\"\naddr = \"0x80100000\"\nsize = 1\nmin = 0\nmax = 15\n"
                            "[[option]]\nname = \"mode\"\naddr = \"80100002\"\nsize = 2\ninit_store_pc = \"80012340\"\n"
                            "min = -5\nmax = 5\n---\nformat_version=1\nvolume=7\nmode=-3\n")});
}

void add_disc_identify(std::vector<FuzzSeed>& out) {
    // The boot line names a file that is also put in the volume, so following it leads to a real
    // entry. That file fills exactly one 2048-byte sector.
    const std::string cnf = "BOOT = cdrom:\\SLUS_007.77;1\r\nTCB = 4\r\n";
    auto sectors = build_iso_sectors({{"SYSTEM.CNF", std::vector<uint8_t>(cnf.begin(), cnf.end())},
                                      {"SLUS_007.77", std::vector<uint8_t>(2048, 0x11)}},
                                     "IDENT");
    // Drops the 16-sector system area, so the seed starts at the volume descriptor, after one lead
    // byte of 0.
    sectors.erase(sectors.begin(), sectors.begin() + 16);
    FuzzSeed seed{"disc_identify", "seed-cooked", {0}};
    for (const auto& s : sectors) seed.bytes.insert(seed.bytes.end(), s.begin(), s.end());
    out.push_back(seed);
}

// One line for every command the table runs (reserved names are left out).
void add_debug_requests(std::vector<FuzzSeed>& out) {
    std::string lines;
    // The table ends at an entry whose name is null.
    for (const PsxDebugCommand* c = g_commands; c->name; ++c) {
        if (!c->handler) continue;
        std::string line = std::string("{\"cmd\":\"") + c->name + "\",\"id\":1";
        // Commands with "dump" in their name, and two more, also get a path and a frame number.
        // The others get only their name and id, as in {"cmd":"x","id":1}.
        if (std::strstr(c->name, "dump") || std::strcmp(c->name, "gcp_ring") == 0 ||
            std::strcmp(c->name, "present_image_ring_get") == 0)
            line += ",\"path\":\"seed.out\",\"frame\":0";
        line += "}";
        // The command name becomes part of the seed's file name, so a new command with a handler
        // adds a seed, and the replay test fails until that file is in the corpus.
        out.push_back({"debug_request", std::string("seed-") + c->name, bytes_of(line + "\n")});
    }
}

}  // namespace

// The first three builders work with files in the test output folder and clean up after
// themselves, so none depends on what another left behind.
void add_config_seeds(std::vector<FuzzSeed>& out) {
    add_settings(out);
    add_input_ini(out);
    add_keybinds(out);
    add_game_files(out);
    add_disc_identify(out);
    add_debug_requests(out);
}

}  // namespace kelvane_test
