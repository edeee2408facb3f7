// The plug-in registry's acceptance rules, its queries and calls by id, the
// two smaller registries, and the audit against manifests on disk.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "mods/plugins/mod_plugins.h"
#include "tests/mods/mod_registry_guard.h"
#include "tests/mods/mod_test_dir.h"

namespace kelvane_test {
// Registers callbacks under string ids, then looks at them through the registry's queries, its
// calls by id and its audit. The registries are shared by the whole process, so the fixture's
// guard restores them and the tests use ids that start with "t-" for what they add. The callbacks
// that must be seen running count in s_calls, while the others exist to be stored and compared.
// The audit test writes manifests to a temporary folder and compares them with the ids registered
// at that moment. The function declared here reports whether the registration made before main
// succeeded.
bool static_plugin_registered();
}

namespace {

namespace fs = std::filesystem;
using namespace Kelvane;
using kelvane_test::ModTestDir;

// The registry lives for the process: every case registers ids of its own
// and its fixture puts the registries back afterwards, so a repeated or
// shuffled run meets them as the static initialisers left them.
class ModPlugins : public ::testing::Test {
    // GoogleTest builds a new fixture object for every test, so the guard is set up before the
    // body and destroyed after it, even when an ASSERT leaves the body early.
    kelvane_test::ModRegistryGuard registries_;
};

// Tests set this to 0 right before the calls they count, since it carries over from one test to
// the next.
int s_calls = 0;
void bump() { ++s_calls; }
// Adds 2 where bump adds 1, so the total tells which of the two callbacks ran.
void bump_twice() { s_calls += 2; }
void entry(CPUState*, uint32_t) {}
int filter(CPUState*, uint32_t) { return 1; }
// Hands the effective address back unchanged, as a memory hook that redirects nothing.
uint32_t memory(const CPUState*, uint32_t, uint32_t, uint32_t effective) { return effective; }
void pcm(int16_t*, uint32_t) {}

// The instruction word is part of a memory hook's identity: in the table below a lw hook and a sw
// hook are both accepted at one address, while a second lw hook is refused.
constexpr uint32_t k_lw = 0x8C820000u;     // lw v0, 0(a0)
constexpr uint32_t k_sw = 0xAC820000u;     // sw v0, 0(a0)
// Neither a load nor a store, so a memory hook on it must be refused.
constexpr uint32_t k_addiu = 0x24420001u;  // addiu v0, v0, 1

// One registration attempt: call selects the branch in do_register, and address is ignored by the
// activation and marker calls, whose rows pass 0.
struct RegisterCase {
    const char* call;
    std::string id;
    uint32_t address;
    bool expected;
};

bool do_register(const RegisterCase& c) {
    const std::string call = c.call;
    if (call == "activation") return mod_register_activation_plugin(c.id, bump);
    if (call == "activation-null") return mod_register_activation_plugin(c.id, nullptr);
    if (call == "entry") return mod_register_function_entry_plugin(c.id, c.address, entry);
    if (call == "filter") return mod_register_function_filter_plugin(c.id, c.address, filter);
    if (call == "guest") return mod_register_guest_function_plugin(c.id, c.address, entry);
    // The instruction word is fixed at 0 here, so instruction rows differ in id and address alone.
    if (call == "instruction") return mod_register_instruction_plugin(c.id, c.address, 0x00000000u, entry);
    if (call == "memory-lw") return mod_register_memory_address_plugin(c.id, c.address, k_lw, memory);
    if (call == "memory-sw") return mod_register_memory_address_plugin(c.id, c.address, k_sw, memory);
    if (call == "memory-addiu") return mod_register_memory_address_plugin(c.id, c.address, k_addiu, memory);
    if (call == "marker") return mod_register_function_override_marker(c.id);
    // A misspelt call name fails the test; returning false by itself would pass as an expected
    // refusal.
    ADD_FAILURE() << call;
    return false;
}

// The rows run in order against one registry, and a duplicate row counts on the accepted row
// before it, so moving rows changes the expected answers.
TEST_F(ModPlugins, RegistrationsFollowTheirAcceptanceRules) {
    // 96 characters is the longest id accepted; the row with 97 shows the limit.
    const std::string id96(96, 'a');
    // Addresses are compared by their physical part, the low 29 bits. 0x80010000, 0x00010000 and
    // 0xA0010000 all give 0x00010000, so one id can hook just one of them, while another id may
    // hook it too. Guest functions are stricter: 0xAF000000 is refused even to another id, because
    // 0x8F000000 already took physical 0x0F000000. For instruction hooks 0x807FFFFC is the last
    // word accepted, and 0x80800000 lies just past the end.
    const RegisterCase cases[] = {
        {"activation", id96, 0, true},
        {"activation", std::string(97, 'a'), 0, false},
        {"activation", "t.dot.inside", 0, true},
        {"activation", ".t-lead", 0, false},
        {"activation", "t-trail.", 0, false},
        {"activation", "t-Upper", 0, false},
        {"activation", "", 0, false},
        {"activation-null", "t-null", 0, false},
        {"activation", "t-twice", 0, true},
        {"activation", "t-twice", 0, false},
        // Entry and filter hooks of one id share one hook per physical address.
        {"entry", "t-hooks", 0x80010000u, true},
        {"filter", "t-hooks", 0x00010000u, false},
        {"filter", "t-hooks", 0xA0010000u, false},
        {"filter", "t-hooks", 0x80010004u, true},
        {"entry", "t-hooks-other", 0x80010000u, true},
        {"entry", "t-hooks", 0, false},
        // Guest functions: physical 0x0F000000-0x0FFFFFFF, word aligned, below KSEG2, one owner.
        {"guest", "t-guest", 0x8F000000u, true},
        {"guest", "t-guest-2", 0xAF000000u, false},
        {"guest", "t-guest", 0x80010000u, false},
        {"guest", "t-guest", 0x8F000002u, false},
        {"guest", "t-guest", 0xC0000000u, false},
        {"guest", "t-guest", 0x0FFFFFFCu, true},
        // Instruction hooks: main RAM only, one hook of any kind per address and id.
        {"instruction", "t-insn", 0x80800000u, false},
        {"instruction", "t-insn", 0x807FFFFCu, true},
        {"instruction", "t-insn", 0x007FFFFCu, false},
        {"instruction", "t-insn", 0x80010002u, false},
        {"instruction", "t-insn", 0xC0010000u, false},
        {"memory-lw", "t-insn", 0x807FFFFCu, true},
        {"memory-lw", "t-insn", 0x807FFFFCu, false},
        {"memory-sw", "t-insn", 0x807FFFFCu, true},
        {"instruction", "t-insn", 0x80010000u, true},
        {"memory-addiu", "t-insn-addiu", 0x80010000u, false},
        {"memory-addiu", "BAD ID", 0x80010000u, false},
        {"marker", "t-marker", 0, true},
        {"marker", "t-marker", 0, false},
        {"marker", "T", 0, false},
    };
    for (const RegisterCase& c : cases)
        EXPECT_EQ(do_register(c), c.expected) << c.call << " " << c.id << " " << std::hex << c.address;

    // The entry at 0x80010000 and the filter at 0x80010004; the refused rows must have left
    // nothing behind.
    ASSERT_EQ(mod_function_entry_hooks("t-hooks").size(), 2u);
    EXPECT_EQ(mod_function_entry_hooks("t-hooks")[0].address, 0x80010000u);  // stored as given
    EXPECT_NE(mod_function_entry_hooks("t-hooks")[1].filter, nullptr);
    // 0x8F000000 and 0x0FFFFFFC were the two accepted guest rows.
    ASSERT_EQ(mod_guest_functions("t-guest").size(), 2u);
    EXPECT_EQ(mod_guest_functions("t-guest")[0].address, 0x0F000000u);  // stored physical
    const auto insn = mod_instruction_hooks("t-insn");
    // Two instruction hooks, at 0x807FFFFC and 0x80010000, and the lw and sw memory hooks at
    // 0x807FFFFC. The list keeps registration order, so index 1 is the lw hook, and the addresses
    // come back in physical form.
    ASSERT_EQ(insn.size(), 4u);  // a memory hook may share an instruction hook's address
    EXPECT_EQ(insn[0].address, 0x007FFFFCu);
    EXPECT_NE(insn[1].on_memory, nullptr);
    EXPECT_EQ(insn[1].instruction, k_lw);
    EXPECT_TRUE(mod_function_entry_hooks("t-unknown").empty());
}

// The yes-or-no query and the id list differ on purpose here: a marker satisfies the first without
// appearing in the second.
TEST_F(ModPlugins, AMarkerAloneCountsAsRegisteredButIsNotListed) {
    ASSERT_TRUE(mod_register_function_override_marker("t-only-marker"));
    EXPECT_TRUE(mod_plugin_registered("t-only-marker"));
    EXPECT_FALSE(mod_plugin_registered("t-never"));
    const auto ids = mod_registered_plugin_ids();
    EXPECT_EQ(std::find(ids.begin(), ids.end(), "t-only-marker"), ids.end());
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    // The static registrant of the test binary's other file is already there.
    EXPECT_TRUE(kelvane_test::static_plugin_registered());
    EXPECT_NE(std::find(ids.begin(), ids.end(), "test.static-plugin"), ids.end());
}

TEST_F(ModPlugins, CallsByIdReachTheFirstCallbackAndIgnoreUnknownIds) {
    ASSERT_TRUE(mod_register_activation_plugin("t-calls", bump));
    // The refused second registration must not replace the first callback, which is why the
    // activation call below adds 1 and not 2.
    ASSERT_FALSE(mod_register_activation_plugin("t-calls", bump_twice));
    // Each kind of callback has its own slot, so the same id is free again for vblank, savestate,
    // PCM and session reset.
    ASSERT_TRUE(mod_register_vblank_plugin("t-calls", bump_twice));
    ASSERT_TRUE(mod_register_savestate_plugin("t-calls", bump));
    ASSERT_TRUE(mod_register_pcm_plugin("t-calls", pcm));
    ASSERT_TRUE(mod_register_session_reset_plugin("t-calls", bump));
    s_calls = 0;
    mod_invoke_activation_plugin("t-calls");
    EXPECT_EQ(s_calls, 1);
    mod_invoke_vblank_plugin("t-calls");
    // 1 from the activation call plus 2 from bump_twice; the savestate call then brings the total
    // to 4.
    EXPECT_EQ(s_calls, 3);
    mod_invoke_savestate_plugin("t-calls");
    EXPECT_EQ(s_calls, 4);
    // Calls by an id with no such callback do nothing, so the total stays at 4.
    mod_invoke_activation_plugin("t-nobody");
    mod_invoke_vblank_plugin("t-calls-none");
    EXPECT_EQ(s_calls, 4);
    EXPECT_EQ(mod_pcm_callback("t-calls"), &pcm);
    EXPECT_EQ(mod_pcm_callback("t-nobody"), nullptr);
    s_calls = 0;
    mod_reset_plugin_sessions();
    // The reset takes no id, so the check asks for this id's call at least and leaves room for
    // callbacks of other ids.
    EXPECT_GE(s_calls, 1);
}

// The flat functions report through int and take raw pointers, so a null id or callback has to
// come back as 0.
TEST_F(ModPlugins, FlatEntryPointsAnswerOneOrZero) {
    EXPECT_EQ(psx_mod_register_activation_plugin(nullptr, bump), 0);
    // A refusal must not use up the id, or the valid registration on the next line would fail.
    EXPECT_EQ(psx_mod_register_activation_plugin("t-flat", nullptr), 0);
    EXPECT_EQ(psx_mod_register_activation_plugin("t-flat", bump), 1);
    EXPECT_EQ(psx_mod_register_activation_plugin("t-flat", bump), 0);
    EXPECT_EQ(psx_mod_register_function_entry_plugin("t-flat", 0, entry), 0);
    EXPECT_EQ(psx_mod_register_function_entry_plugin("t-flat", 0x80020000u, nullptr), 0);
    EXPECT_EQ(psx_mod_register_function_entry_plugin("t-flat", 0x80020000u, entry), 1);
    // The entry hook above already holds this address for the id, so a filter is refused there.
    // The instruction hook two lines down is accepted at the same address, because it is kept
    // apart from function hooks.
    EXPECT_EQ(psx_mod_register_function_filter_plugin("t-flat", 0x80020000u, filter), 0);
    EXPECT_EQ(psx_mod_register_guest_function_plugin("t-flat", 0x8F100000u, entry), 1);
    EXPECT_EQ(psx_mod_register_instruction_plugin("t-flat", 0x80020000u, 0, entry), 1);
    EXPECT_EQ(psx_mod_register_memory_address_plugin("t-flat", 0x80020004u, k_sw, memory), 1);
    EXPECT_EQ(psx_mod_register_memory_address_plugin(nullptr, 0x80020004u, k_sw, memory), 0);
    EXPECT_EQ(psx_mod_register_vblank_plugin("t-flat", bump), 1);
    EXPECT_EQ(psx_mod_register_session_reset_plugin("t-flat", bump), 1);
    EXPECT_EQ(psx_mod_register_savestate_plugin("t-flat", bump), 1);
    EXPECT_EQ(psx_mod_register_pcm_plugin("t-flat", pcm), 1);
}

TEST_F(ModPlugins, PreparersAndResolversKeepTheFirstRegistration) {
    const ModMediaPreparerFunction prep = [](const ModPrepareContext&, auto&, std::string&) { return true; };
    // The first callback is required and the second optional, as the accepted registration below
    // shows.
    EXPECT_FALSE(mod_register_media_preparer("t-prep", nullptr, prep));
    EXPECT_FALSE(mod_register_media_preparer("Bad", prep, nullptr));
    EXPECT_TRUE(mod_register_media_preparer("t-prep", prep, nullptr));
    // This attempt brings the second callback the stored entry lacks. It is refused whole, so the
    // second half must still be empty afterwards.
    EXPECT_FALSE(mod_register_media_preparer("t-prep", prep, prep));
    ASSERT_NE(mod_media_preparer("t-prep"), nullptr);
    EXPECT_FALSE(static_cast<bool>(mod_media_preparer("t-prep")->second));
    EXPECT_EQ(mod_media_preparer("t-none"), nullptr);

    const ModBuiltinResolverFunction resolver = [](const ModPackage&, const ModSelection&,
                                                   const ModBuiltinResolverContext&, auto&, auto&) { return true; };
    EXPECT_FALSE(mod_register_builtin_resolver("t-res", nullptr));
    EXPECT_TRUE(mod_register_builtin_resolver("t-res", resolver));
    EXPECT_FALSE(mod_register_builtin_resolver("t-res", resolver));
    EXPECT_NE(mod_builtin_resolver("t-res"), nullptr);
    // Clearing forgets resolvers already registered, so the id found a line earlier now gives
    // null.
    mod_clear_builtin_resolvers_for_tests();
    EXPECT_EQ(mod_builtin_resolver("t-res"), nullptr);
}

// A manifest under root/<name>/ declaring `plugins`.
void manifest(const fs::path& root, const std::string& name, const std::vector<std::string>& plugins) {
    // Creates the missing parents too, so callers need not make the root first.
    fs::create_directories(root / name);
    // The stream closes when the function returns, so the manifest is complete on disk before an
    // audit reads it.
    std::ofstream m(root / name / "manifest.toml");
    m << "format_version = 11\nid = \"" << name << "\"\nversion = \"1.0.0\"\nname = \"N\"\n"
      << "[[target]]\ngame_id = \"*\"\n[[feature]]\nid = \"f\"\nname = \"F\"\n";
    for (const std::string& p : plugins) m << "[[plugin]]\nfeature = \"f\"\nid = \"" << p << "\"\n";
}

TEST_F(ModPlugins, TheAuditComparesRegisteredIdsWithManifestsOnDisk) {
    const ModTestDir t;
    // Registered before the snapshot on the next line, so t-audit is in both the list and the
    // counts derived from it.
    mod_register_vblank_plugin("t-audit", bump);  // makes the second report's UNDECLARED line certain
    const std::vector<std::string> registered = mod_registered_plugin_ids();
    std::vector<std::string> declared_by_all;
    // The static plug-in is left out of pkg-a, which makes it the one registered id that no
    // manifest under the first roots declares.
    for (const std::string& id : registered)
        if (id != "test.static-plugin") declared_by_all.push_back(id);
    declared_by_all.push_back("declared-only");
    manifest(t.dir() / "root", "pkg-a", declared_by_all);
    // This folder lies inside root and is also passed to the audit as a root of its own, so pkg-b
    // can be reached twice.
    manifest(t.dir() / "root" / "deep", "pkg-b", {"declared-only"});
    // A link to a folder is not followed: its manifest would declare the last id.
    manifest(t.dir() / "elsewhere", "pkg-c", {"test.static-plugin"});
    fs::create_directory_symlink(t.dir() / "elsewhere", t.dir() / "root" / "link");
    fs::create_directories(t.dir() / "root" / "broken");
    // The temporary stream closes at the end of this statement; the missing value then makes the
    // file fail to parse.
    std::ofstream(t.dir() / "root" / "broken" / "manifest.toml") << "format_version = \n";

    const ModPluginAudit audit =
        mod_audit_registered_plugins({t.dir() / "root", t.dir() / "missing", t.dir() / "root" / "deep"});
    EXPECT_EQ(audit.manifests, 3u);
    EXPECT_EQ(audit.undeclared, std::vector<std::string>{"test.static-plugin"});
    // Two manifests declare this id, but it is reported once.
    EXPECT_EQ(audit.unavailable, std::vector<std::string>{"declared-only"});
    // Errors follow the order of the roots: the broken manifest under the first, then the folder
    // that does not exist.
    ASSERT_EQ(audit.errors.size(), 2u);
    const std::string broken = (t.dir() / "root" / "broken" / "manifest.toml").string() + ": ";
    // rfind with position 0 tests for a prefix. The parser's own wording after the path is left
    // open.
    EXPECT_EQ(audit.errors[0].rfind(broken, 0), 0u) << audit.errors[0];
    EXPECT_EQ(audit.errors[1], (t.dir() / "missing").string() + ": not a directory");
    EXPECT_NE(std::find(audit.declared.begin(), audit.declared.end(), "declared-only"), audit.declared.end());
    EXPECT_TRUE(std::is_sorted(audit.declared.begin(), audit.declared.end()));

    ::testing::internal::CaptureStdout();
    // These roots hold pkg-c and pkg-b, one id each, so the report shows 2 manifests and 2
    // declared ids.
    EXPECT_EQ(mod_run_plugin_audit({t.dir() / "elsewhere", t.dir() / "root" / "deep"}), 1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("mod plugin audit: 2 manifest(s), 2 declared id(s), " + std::to_string(registered.size()) +
                       " registered id(s)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  UNDECLARED (can never run): t-audit\n"), std::string::npos) << out;
    // pkg-c is read directly this time, so the static plug-in counts as declared.
    EXPECT_EQ(out.find("UNDECLARED (can never run): test.static-plugin\n"), std::string::npos) << out;
    // The FAIL is the package's own: it asks for a plug-in nothing registers.
    EXPECT_NE(out.find("  UNAVAILABLE (not built into this program): declared-only\n"), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with("mod plugin audit: FAIL\n")) << out;

    ::testing::internal::CaptureStdout();
    // With no roots nothing is declared, so every registered id is reported and the result is
    // still a failure.
    EXPECT_EQ(mod_run_plugin_audit({}), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "mod plugin audit: 0 manifest(s), 0 declared id(s), " + std::to_string(registered.size()) +
                  " registered id(s)\n" + [&] {
                      // Builds the expected lines from the snapshot, in its sorted order, because
                      // the set of registered ids depends on what the process has registered so
                      // far.
                      std::string lines;
                      for (const std::string& id : registered) lines += "  UNDECLARED (can never run): " + id + "\n";
                      return lines;
                  }() + "mod plugin audit: FAIL\n");
}

}  // namespace
