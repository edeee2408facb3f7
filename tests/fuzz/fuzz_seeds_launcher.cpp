// Seeds of the post-effect preset and launcher INI targets: preset texts in
// every keyword the parser knows, and the INI files the launcher's own stores
// write.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "launcher/input/generic_kb_binds.h"
#include "launcher/input/ini_kv.h"
#include "launcher/input/pad_profiles.h"
#include "launcher/input/psx_kb_binds.h"
#include "tests/fuzz/fuzz_seeds.h"

namespace kelvane_test {

namespace {

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Binary mode keeps the line ends as the store wrote them. A file that can't be opened gives an
// empty vector, not an error.
std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

void add_pfx_preset_seeds(std::vector<FuzzSeed>& out) {
    // The second pass takes the first one as its input by name, bright.
    out.push_back({"pfx_preset", "seed-builtin-passes",
                   bytes_of("pfx 1\n# two passes\npass bright\nshader builtin:blur\nscale 0.5\nformat rgba16f\n"
                            "filter nearest\nuniform u_threshold 0.7\npass out\nshader builtin:fxaa\ninput u_tex bright\n"
                            "uniform u_quality 1 2 3 4\n")});
    out.push_back({"pfx_preset", "seed-file-shader", bytes_of("pfx 1\r\npass a\r\nshader a.glsl\r\nscale 1\r\n")});
    out.push_back({"pfx_preset", "seed-bad-line", bytes_of("pfx 1\npass a\nshader builtin:none\nscale 9\n")});
}

void add_launcher_ini_seeds(std::vector<FuzzSeed>& out) {
    const std::string dir = std::string(KELVANE_TEST_OUT_DIR) + "/fuzz-seed-launcher-ini";
    // Clearing the folder first keeps files of an earlier run out of the seeds, which then depend
    // on the calls below.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string psx = dir + "/keybinds_psx.ini";
    // The binds are kept outside this function, so the reset before keeps earlier binds out of the
    // file and the one after keeps this slot from later users. The file is written by then and can
    // still be read.
    vez_psx_binds_reset_for_test();
    vez_psx_binds_set_slot(psx.c_str(), 1, 3, 1, 44);
    vez_psx_binds_save(psx.c_str());
    vez_psx_binds_reset_for_test();
    out.push_back({"launcher_ini", "seed-psx-keyboard", read_file(psx)});

    const std::string generic = dir + "/keybinds.ini";
    tesselui_keybinds_init(generic.c_str());
    tesselui_keybinds_set_button(1, 2, 30);
    tesselui_keybinds_save();
    out.push_back({"launcher_ini", "seed-generic-keyboard", read_file(generic)});

    const std::string pads = dir + "/input.ini";
    vez_psx_pad_binds_init(pads.c_str());
    vez_psx_pad_binds_set(pads.c_str(), "030000005e0400008e02000014010000", 2, 1, 3, 0);
    vez_psx_pad_binds_save_profile(pads.c_str(), "030000005e0400008e02000014010000", "Pad", 1, 12);
    // The pad calls and this one share the same input.ini, so the seed holds pad data and a
    // launcher setting together; the read has to come last.
    launcher_ini_kv_write(pads.c_str(), "Launcher", "theme", "dark");
    out.push_back({"launcher_ini", "seed-pad-profiles", read_file(pads)});
    std::filesystem::remove_all(dir);
}

}  // namespace kelvane_test
