// The setup-host record of the game the host was designed for, and a fixture
// that builds its project tree in a temporary folder.
#pragma once
#include <string>

#include "runtime/overlay/codegen_host.h"
#include "tests/runtime/overlay/setup_host/setup_fixture.h"

namespace setup_test {

// The values are matched to fields by position, so a field added or moved in CodegenHostConfig
// shifts the strings after it. Tests also spell out several of them, such as the dispatch file,
// build-release and the product name, and must change along with them.
inline const CodegenHostConfig k_test_record = {
    "Hollowmere IV",
    "HOLLOW4VIVOVA_PROJECT_ROOT",
    "HOLLOW4VIVOVA_BUILD_DIR",
    "HOLLOW4VIVOVA_FORCE_SETUP",
    "kelvane/kelvane_cli.py",
    "game.toml",
    "game.toml",
    "generated/SLES_048.26_dispatch.c",
    "build-release",
    "psx-runtime",
    "Hollowmere_IV_Native",
    "Uses your legal disc with the local kelvane SDK to generate BIOS + game C, then cmake --build. The product "
    "lives under build-release/; reopening this setup exe forwards there.",
    "Uses your legal disc with the local kelvane SDK to generate BIOS + game C, then quits and rebuilds via a "
    "helper. Afterward, this setup exe forwards to build-release/ (bios, mods, settings).",
    "Uses your legal disc with the local kelvane SDK to generate BIOS + game C. Rebuild into build-release/, then "
    "relaunch this setup exe (it forwards to the product build).",
};

// Saves and restores a second list of variables on top of the base fixture's. The two lists share
// no name, so neither restore undoes the other.
class RecordTest : public SetupHostTest {
protected:
    void SetUp() override {
        // The base must run first, since it creates dir, on which root is built.
        SetupHostTest::SetUp();
        for (const char* name : k_more_vars) {
            if (const char* v = std::getenv(name)) more_saved[name] = v;
            ::unsetenv(name);
        }
        // Only the path is set here. A test may still choose another root, as long as it does so
        // before make_tree.
        root = dir / "project";
    }
    void TearDown() override {
        for (const char* name : k_more_vars) {
            const auto it = more_saved.find(name);
            if (it == more_saved.end())
                ::unsetenv(name);
            else
                ::setenv(name, it->second.c_str(), 1);
        }
        SetupHostTest::TearDown();
    }
    // The project tree, named through the record's root variable.
    void make_tree(const std::string& toml = "[game]\n") {
        write_file(root / "game.toml", toml);
        // A shell line despite the .py name: the tests' fake interpreter hands the file to
        // /bin/sh.
        write_file(root / "kelvane" / "kelvane_cli.py", "exit 0\n");
        ::setenv("HOLLOW4VIVOVA_PROJECT_ROOT", root.c_str(), 1);
    }
    // Generated sources: the game's dispatch file and a BIOS backend.
    void make_sources(bool game = true, bool backend = true) {
        if (game) write_file(root / "generated" / "SLES_048.26_dispatch.c", "/* game */\n");
        // The backend takes two files, and the symbol stands on the second line of the dispatch
        // file, not the first.
        if (backend) {
            write_file(root / "kelvane" / "generated" / "OpenBIOS_full.c", "");
            write_file(root / "kelvane" / "generated" / "OpenBIOS_dispatch.c",
                       "int x;\nextern int OpenBIOS_psx_bios_backend;\n");
        }
    }
    // With the release URL unset, a machine's own setting cannot turn the expected "no release"
    // failure into a download.
    static constexpr const char* k_more_vars[] = {"HOLLOW4VIVOVA_BUILD_DIR", "HOLLOW4VIVOVA_FORCE_SETUP",
                                                  "KELVANE_BUILD_DIR", "KELVANE_FORCE_SETUP", "TMPDIR",
                                                  "TOLVERN_TOOLCHAIN_RELEASE_URL"};
    std::map<std::string, std::string> more_saved;
    fs::path root;
};

}  // namespace setup_test
