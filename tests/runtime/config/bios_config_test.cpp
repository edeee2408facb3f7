/*
 * Checks how a BIOS profile in TOML becomes a BiosConfig, by writing real files into a temporary
 * project and loading them. One test sets the fields explicitly and reads them back, one gives the
 * bare minimum to pin the defaults, and one breaks a profile in a different way per row to pin the
 * error text. The shared text blocks form a valid profile when joined, so a broken row can differ
 * from it in a single point. Failures arrive as exceptions, which a helper turns into strings.
 */
#include "runtime/config/bios_config.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/runtime/config/config_fixture.h"

using namespace Kelvane;
using kelvane_test::TempProject;
namespace fs = std::filesystem;

namespace {

// Leaves out entry_pc, id and the image block, so the minimal test can see their defaults. TOML
// ties keys to the last header, so extra blocks have to be appended after this one.
const std::string k_program = "[program]\nname = \"SCPH\"\nrom = \"bios/SCPH1001.BIN\"\nload_address = \"BFC00000\"\n"
                              "text_size = \"80000\"\n";
const std::string k_codegen = "[codegen]\nseeds = \"seeds.toml\"\n";

// An empty result means the profile loaded, which no broken row expects, so a profile accepted by
// mistake fails the comparison. Exceptions not derived from std::exception pass through to gtest.
std::string error_of(const fs::path& p) {
    try {
        load_bios_config(p);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(BiosConfig, CompleteProfileLoadsFieldByField) {
    TempProject proj;
    proj.write(".gitignore", "");
    // The profile sits in bios/, one level below the project root, so paths resolved against the
    // file's own folder would differ from those expected below. It also gives the image as `exe`,
    // where the minimal profile uses `rom`.
    const fs::path file = proj.write(
        "bios/profile.toml",
        "[program]\nname = \"SCPH\"\nid = \"scph1001\"\nexe = \"bios\\\\SCPH1001.bin\"\nload_address = \"0xBFC00000\"\n"
        "entry_pc = \"BFC00100\"\ntext_size = \"80000\"\n[program.image]\nsha256 = \"ab12\"\nredistributable = true\n"
        "[codegen]\nseeds = \"s.toml\"\nout_dir = \"out\"\nstrict = false\n"
        "[[codegen.bios_vectors]]\nram_addr = \"A0\"\nindex_reg = 9\ntable_rom_addr = \"BFC10000\"\ntable_count = 3\n"
        "[[codegen.bios_vectors]]\nram_addr = \"B0\"\nindex_reg = 9\ntable_rom_addr = \"BFC10100\"\ntable_count = 2\n"
        "table_ram_addr = \"200\"\n"
        "[[codegen.bios_aliases]]\nram_addr = \"C0\"\ntarget_key = \"1234\"\n"
        "[codegen.address_model]\nnormalize_mask = \"1FFFFFFF\"\n"
        "[[codegen.address_model.copy]]\nname = \"kernel\"\nrom_lo = \"BFC10000\"\nrom_hi = \"BFC20000\"\n"
        "ram_lo = \"500\"\nruntime_base = \"80000500\"\ndispatch_key = \"ram\"\nkernel_bless = true\n"
        "[[codegen.address_model.copy]]\nname = \"shell\"\nrom_lo = \"1\"\nrom_hi = \"2\"\nram_lo = \"3\"\n"
        "runtime_base = \"4\"\ndispatch_key = \"rom\"\n"
        "[[codegen.install_slots]]\nram_addr = \"80001000\"\n"
        "[[codegen.install_slots]]\nram_addr = \"80002000\"\nlen = \"20\"\nresume = \"none\"\n"
        "[[codegen.install_slots]]\nram_addr = \"80003000\"\nresume = \"fallthrough\"\n"
        "[codegen.runtime_exports]\nshell_entry_phys = \"80030000\"\ndeliver_event_ret = \"BFC0D000\"\n");
    const BiosConfig bc = load_bios_config(file);
    EXPECT_EQ(file, bc.config_path);
    EXPECT_EQ(proj.dir(), bc.project_root);
    EXPECT_EQ("SCPH", bc.name);
    EXPECT_EQ("scph1001", bc.id);
    EXPECT_EQ(0xBFC00000u, bc.load_address);
    EXPECT_EQ(0xBFC00100u, bc.entry_pc);
    // Numbers in strings are hexadecimal with or without the 0x prefix: "80000" is 0x80000, not
    // eighty thousand. Plain TOML integers such as index_reg stay decimal.
    EXPECT_EQ(0x80000u, bc.text_size);
    EXPECT_EQ("ab12", bc.sha256);
    EXPECT_TRUE(bc.redistributable);
    EXPECT_EQ(proj.dir() / "s.toml", bc.seeds);
    EXPECT_EQ(proj.dir() / "out", bc.out_dir);
    EXPECT_FALSE(bc.strict);
    // The image path uses a backslash, so the stem comes out as SCPH1001 only if that counts as a
    // separator on every platform.
    EXPECT_EQ("SCPH1001", bc.out_stem);
    ASSERT_EQ(2u, bc.vectors.size());
    EXPECT_EQ(0xA0u, bc.vectors[0].ram_addr);
    EXPECT_EQ(9, bc.vectors[0].index_reg);
    EXPECT_EQ(3, bc.vectors[0].table_count);
    // The first vector leaves out table_ram_addr, which then reads as 0; the second gives "200",
    // again hexadecimal.
    EXPECT_EQ(0u, bc.vectors[0].table_ram_addr);
    EXPECT_EQ(0x200u, bc.vectors[1].table_ram_addr);
    ASSERT_EQ(1u, bc.aliases.size());
    EXPECT_EQ(0x1234u, bc.aliases[0].target_key);
    ASSERT_EQ(2u, bc.copies.size());
    EXPECT_TRUE(bc.copies[0].dispatch_from_ram);
    EXPECT_TRUE(bc.copies[0].kernel_bless);
    EXPECT_EQ(0x80000500u, bc.copies[0].runtime_base);
    // "ram" maps to true and "rom" to false. This copy also omits kernel_bless, which defaults to
    // false.
    EXPECT_FALSE(bc.copies[1].dispatch_from_ram);
    EXPECT_FALSE(bc.copies[1].kernel_bless);
    ASSERT_EQ(3u, bc.install_slots.size());
    // The first slot gives just its address, so it shows the defaults: 16 bytes and resume code 0.
    // The other two pin "none" to 2 and "fallthrough" to 1.
    EXPECT_EQ(16u, bc.install_slots[0].len);
    EXPECT_EQ(0, bc.install_slots[0].resume);
    EXPECT_EQ(0x20u, bc.install_slots[1].len);
    EXPECT_EQ(2, bc.install_slots[1].resume);
    EXPECT_EQ(1, bc.install_slots[2].resume);
    EXPECT_EQ(0x80030000u, bc.shell_entry_phys);
    EXPECT_EQ(0xBFC0D000u, bc.deliver_event_ret);
}

TEST(BiosConfig, MinimalProfileKeepsTheDefaults) {
    TempProject proj;
    const BiosConfig bc = load_bios_config(proj.write("p.toml", k_program + k_codegen));
    EXPECT_EQ(proj.dir() / "bios/SCPH1001.BIN", bc.rom);
    // Without entry_pc the entry falls back to the load address, 0xBFC00000 here, not to zero.
    EXPECT_EQ(bc.load_address, bc.entry_pc);
    EXPECT_EQ("", bc.id);
    EXPECT_EQ("", bc.sha256);
    EXPECT_FALSE(bc.redistributable);
    // Relative defaults hang off the project root, just like given paths.
    EXPECT_EQ(proj.dir() / "generated", bc.out_dir);
    EXPECT_TRUE(bc.strict);
    EXPECT_EQ("SCPH1001", bc.out_stem);
    EXPECT_TRUE(bc.vectors.empty() && bc.aliases.empty() && bc.copies.empty() && bc.install_slots.empty());
    EXPECT_EQ(0u, bc.shell_entry_phys);
    EXPECT_EQ(0u, bc.deliver_event_ret);
}

TEST(BiosConfig, BrokenProfilesGiveTheirMessages) {
    // Kept whole because the row compares it exactly; the braces stand for the path of the file.
    const std::string runtime_msg =
        "{}: a BIOS profile has no [runtime] block \u2014 it describes an image, not a preference. Runtime options "
        "belong in game.toml / settings.toml. (The BIOS-dependent HLE gating is expressed by "
        "[codegen.runtime_exports]: shell_entry_phys enables the boot-skip, deliver_event_ret enables the kernel-call "
        "HLE tier.)";
    // Stops before dispatch_key, so the row can append a bad value. "RAM" is refused there, which
    // shows that the match is case-sensitive.
    const std::string copy = "[[codegen.address_model.copy]]\nname = \"k\"\nrom_lo = \"1\"\nrom_hi = \"2\"\n"
                             "ram_lo = \"3\"\nruntime_base = \"4\"\n";
    // Rows with exact set to false compare just the start, because the TOML library appends source
    // position details to its own messages. The row with a bare [game] block gets as far as the
    // missing image field, so that name is accepted in place of [program].
    struct Case {
        std::string text;
        std::string message;  // "{}" is the absolute path
        bool exact;
    } cases[] = {
        {"[runtime]\n" + k_program + k_codegen, runtime_msg, true},
        {k_codegen, "{}: missing [program] (or [game]) block", true},
        {"[game]\nname = \"n\"\n" + k_codegen, "{}: [program] missing 'rom' or 'exe' field", true},
        {k_program, "{}: missing [codegen] block", true},
        {k_program + "[codegen]\nout_dir = \"x\"\n", "{}: [codegen] missing 'seeds' field", true},
        {k_program + k_codegen + "[codegen.address_model]\nnormalize_mask = \"FFFFFFFF\"\n",
         "{}: address_model.normalize_mask must be 0x1FFFFFFF", true},
        {k_program + k_codegen + copy + "dispatch_key = \"RAM\"\n",
         "{}: address_model.copy 'k': dispatch_key must be \"ram\" or \"rom\", got 'RAM'", true},
        {k_program + k_codegen + "[[codegen.install_slots]]\nram_addr = \"80001000\"\nresume = \"jump\"\n",
         "{}: install_slots 0x80001000: resume must be \"jalr\", \"fallthrough\" or \"none\", got 'jump'", true},
        {k_program + k_codegen + "[[codegen.bios_aliases]]\nram_addr = \"zz\"\ntarget_key = \"1\"\n",
         "config field 'bios_aliases.ram_addr': expected hex string, got 'zz' (stoul)", true},
        {k_program + k_codegen + "[[codegen.bios_vectors]]\nram_addr = \"1\"\ntable_rom_addr = \"2\"\ntable_count = 1\n",
         "[error] key \"index_reg\" not found", false},
        {"[program]\nname = \"n\"\nrom = \"r\"\nload_address = 0xBFC00000\ntext_size = \"1\"\n" + k_codegen,
         "[error] \"load_address\" must be a string, not an integer", false},
        {"[program]\nrom = \"r\"\n" + k_codegen, "[error] key \"name\" not found", false},
        {k_program + "[codegen]\nseeds = \"s\"\nbios_vectors = 1\n", "[error] \"bios_vectors\" must be an array, not an integer", false},
        {"codegen = 1\n" + k_program, "[error] \"codegen\" must be a table, not an integer", false},
        {"[program\n", "TOML syntax error in {}: ", false},
    };
    for (const auto& c : cases) {
        // A new project per row keeps one row's file from being seen by the next.
        TempProject proj;
        const fs::path file = proj.write("bios.toml", c.text);
        std::string expected = c.message;
        // Replaces the first placeholder if there is one. Messages about a single field carry no
        // path and stay as they are.
        if (const size_t at = expected.find("{}"); at != std::string::npos) expected.replace(at, 2, file.string());
        const std::string got = error_of(file);
        if (c.exact)
            EXPECT_EQ(expected, got) << c.text;
        else
            EXPECT_EQ(expected, got.substr(0, expected.size())) << c.text << "\n" << got;
    }
    TempProject proj;
    // The folder exists but the file was never written, so this is the lookup failing and not the
    // parser.
    EXPECT_EQ("config file not found: " + (proj.dir() / "none.toml").string(), error_of(proj.dir() / "none.toml"));
}
