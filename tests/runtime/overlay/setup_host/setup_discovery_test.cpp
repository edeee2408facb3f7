// Finding the project root, Python, CMake and the toolchain pack; the
// toolchain environment; the version rules and the pack's smoke test; the
// process runner under them.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "runtime/host/host_process.h"
#include "tests/runtime/overlay/setup_host/setup_fixture.h"

// POSIX leaves it to the program to declare this array, which ends with a null pointer; the loop
// in environment() stops there.
extern char** environ;

namespace {

using namespace setup_test;

// Copies the NAME=value strings into a set, so two snapshots compare equal whatever their order,
// and a later setenv cannot alter a snapshot already taken.
std::set<std::string> environment() {
    std::set<std::string> out;
    for (char** e = environ; *e; ++e) out.insert(*e);
    return out;
}

// The folder named first has game.toml but lacks the SDK tool, so the search must fall through to
// the walk up from a/b, two levels below the real root.
TEST_F(SetupHostTest, TheProjectRootComesFromTheVariableThenTheWorkingFolder) {
    const fs::path project = make_project(dir / "proj");
    fs::create_directories(project / "a" / "b");
    write_file(dir / "fake" / "game.toml", "");  // no SDK tool: not a root
    ::setenv("KELVANE_PROJECT_ROOT", (dir / "fake").c_str(), 1);
    fs::current_path(project / "a" / "b");
    ASSERT_EQ(discover_project_root(), 1);
    EXPECT_EQ(fs::path(g_setup.project_root), project);

    ::setenv("KELVANE_PROJECT_ROOT", project.c_str(), 1);
    // The walk goes upward and proj lies below dir, so this success has to come from the variable.
    fs::current_path(dir);
    ASSERT_EQ(discover_project_root(), 1);
    EXPECT_STREQ(g_setup.project_root, project.c_str());

    // The game's own variable name, when its record names one.
    CodegenHostConfig named = kCodegenConfig;
    // g_setup keeps a pointer to this local copy, so the copy has to stay alive through the two
    // calls below.
    named.project_root_env = "HOLLOW4VIVOVA_PROJECT_ROOT";
    g_setup.config = &named;
    ::unsetenv("KELVANE_PROJECT_ROOT");
    // A root stored by the calls above is no fallback: with neither variable set and no project
    // above dir the answer is 0. Setting the record's own variable then turns it to 1.
    EXPECT_EQ(discover_project_root(), 0);
    ::setenv("HOLLOW4VIVOVA_PROJECT_ROOT", project.c_str(), 1);
    EXPECT_EQ(discover_project_root(), 1);
}

// The release folder and src/current share the parent "tree", and the lookup crosses from one to
// the other. It accepts a version folder inside releases as well as the releases folder itself,
// while "other", which also stands beside src, is refused.
TEST_F(SetupHostTest, AReleaseFolderFindsItsSourceTree) {
    const fs::path current = make_project(dir / "tree" / "src" / "current");
    fs::create_directories(dir / "tree" / "releases" / "1.2.0" / "bin");
    EXPECT_EQ(try_tolvern_src_current((dir / "tree" / "releases" / "1.2.0").c_str()), 1);
    EXPECT_EQ(fs::path(g_setup.project_root), current);
    // Resetting between the calls keeps a root found by one from colouring the result of the next.
    setup_host_reset_for_test();
    EXPECT_EQ(try_tolvern_src_current((dir / "tree" / "Releases").c_str()), 1);  // case ignored
    setup_host_reset_for_test();
    EXPECT_EQ(try_tolvern_src_current((dir / "tree" / "other").c_str()), 0);
    // The upward walk gives up after ten folders.
    fs::path deep = make_project(dir / "deep");
    // The start folder counts as the first of the ten. From ten levels down, the walk looks at
    // levels 10 to 1 and stops just short of the root; from nine levels down, the root is the
    // tenth folder it looks at.
    for (int i = 0; i < 10; ++i) deep /= "d";
    fs::create_directories(deep);
    EXPECT_EQ(walk_up_for_project_root(deep.c_str()), 0);
    EXPECT_EQ(walk_up_for_project_root(deep.parent_path().c_str()), 1);
}

// The Store file is made executable, so its location alone can rule it out. find_python must then
// pass over TOLVERN_PYTHON and take PYTHON instead of giving up at the first variable that is set.
TEST_F(SetupHostTest, PythonSkipsStoreInterpreters) {
    const fs::path store = dir / "WindowsApps" / "python3";
    write_file(store, "#!/bin/sh\n", true);
    ::setenv("TOLVERN_PYTHON", store.c_str(), 1);
    EXPECT_EQ(python_env_usable(store.c_str()), 0);
    const fs::path real = dir / "py" / "python3";
    write_file(real, "#!/bin/sh\n", true);
    ::setenv("PYTHON", real.c_str(), 1);
    ASSERT_EQ(find_python(), 1);
    EXPECT_STREQ(g_setup.python, real.c_str());
    // The verdict comes from the text of the path; nothing here creates this file.
    EXPECT_EQ(python_path_is_store("/x/PythonSoftwareFoundation.Python.3.11/y"), 1);
    char out[k_setup_path_max];
    make_pack(dir / "pack", {.python = true});
    EXPECT_EQ(python_exe_under_py_root((dir / "pack" / "python").c_str(), out, sizeof out), 1);
    EXPECT_EQ(fs::path(out), dir / "pack" / "python" / "bin" / "python3");
    EXPECT_EQ(python_exe_under_py_root((dir / "none").c_str(), out, sizeof out), 0);
}

// One comparison, with sign holding the expected result: -1 when a is older, 0 when equal, 1 when
// a is newer.
struct VersionCase {
    const char* a;
    const char* b;
    int sign;
};

TEST_F(SetupHostTest, VersionsCompareByComponents) {
    // The rows fix these rules: a leading v or V is skipped; numbers compare as numbers, so 1.10
    // is above 1.9; a missing component ranks below a zero, so "1.0" is older than "1.0.0"; a
    // suffix such as -rc is ignored; and a text without any number ranks below "0".
    const VersionCase cases[] = {
        {"v1.0.14", "1.0.14", 0}, {"1.0", "1.0.0", -1},     {"1.9.9", "2", -1}, {"1.10", "1.9", 1},
        {"V2.0", "1.99.99", 1},   {"1.0.0-rc", "1.0.0", 0}, {"", "0", -1},      {"v", "0", -1},
    };
    for (const VersionCase& c : cases) {
        // Reduces the result to -1, 0 or 1, so the test depends on its sign and not on its size.
        const int got = setup_version_compare(c.a, c.b);
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
    }
    make_pack(dir / "p", {.version = "1.9.9"});
    EXPECT_EQ(pack_meets_min_version((dir / "p").c_str()), 1);  // default minimum 1.0.14
    ::setenv("TOLVERN_TOOLCHAIN_MIN_VERSION", "2", 1);
    // Here 1.9.9 falls short because its first component, 1, is below 2. "OFF" then lifts the
    // minimum, and the same pack passes again.
    EXPECT_EQ(pack_meets_min_version((dir / "p").c_str()), 0);
    ::setenv("TOLVERN_TOOLCHAIN_MIN_VERSION", "OFF", 1);
    EXPECT_EQ(pack_meets_min_version((dir / "p").c_str()), 1);
    ::setenv("TOLVERN_TOOLCHAIN_MIN_VERSION", "1.0.0", 1);
    make_pack(dir / "q", {.version = "1.0"});
    // A pack marked "1.0" fails a minimum of "1.0.0" through the missing-component rule in the
    // table above.
    EXPECT_EQ(pack_meets_min_version((dir / "q").c_str()), 0);
    make_pack(dir / "v", {.version = "v1.0.14"});
    ::unsetenv("TOLVERN_TOOLCHAIN_MIN_VERSION");
    EXPECT_EQ(pack_meets_min_version((dir / "v").c_str()), 1);
    make_pack(dir / "none", {.version = ""});
    // The default minimum is in force again by now, and a pack with an empty version does not meet
    // it.
    EXPECT_EQ(pack_meets_min_version((dir / "none").c_str()), 0);
}

// The places are filled from the weakest to the strongest, and the earlier ones stay in place.
// Each new answer therefore proves that the added place beats those before it; in another order
// the steps would prove less.
TEST_F(SetupHostTest, ToolchainBinFollowsItsOrderOfPlaces) {
    const fs::path project = make_project(dir / "proj");
    ::setenv("KELVANE_PROJECT_ROOT", project.c_str(), 1);
    ASSERT_EQ(discover_project_root(), 1);
    char bin[k_setup_path_max];
    EXPECT_EQ(resolve_toolchain_bin(bin, sizeof bin), 0);

    // A cache base's "latest".
    ::setenv("TOLVERN_TOOLCHAIN_CACHE", (dir / "cache-base").c_str(), 1);
    make_pack(dir / "cache-base" / "latest");
    ASSERT_EQ(resolve_toolchain_bin(bin, sizeof bin), 1);
    EXPECT_EQ(fs::path(bin), dir / "cache-base" / "latest" / "bin");
    // The project's toolchain folder, one level deep.
    make_pack(project / "toolchain" / "cmake-clang-v1");
    ASSERT_EQ(resolve_toolchain_bin(bin, sizeof bin), 1);
    EXPECT_EQ(fs::path(bin), project / "toolchain" / "cmake-clang-v1" / "bin");
    // The pointer file, with its trailing blanks and line end.
    make_pack(dir / "pointed");
    // The pointer file names the bin folder itself, whereas the variables further down name a pack
    // or a folder that holds one.
    write_file(project / "toolchain" / ".kelvane-bin", (dir / "pointed" / "bin").string() + "  \r\n");
    ASSERT_EQ(resolve_toolchain_bin(bin, sizeof bin), 1);
    EXPECT_EQ(fs::path(bin), dir / "pointed" / "bin");
    // The variables, in order.
    make_pack(dir / "qkt" / "inner");
    ::setenv("QKT_TOOLCHAIN_DIR", (dir / "qkt").c_str(), 1);
    ASSERT_EQ(resolve_toolchain_bin(bin, sizeof bin), 1);
    // The variable may point one level above the pack: "inner" is found by looking inside qkt. The
    // next step points straight at a pack, and both forms resolve to its bin folder.
    EXPECT_EQ(fs::path(bin), dir / "qkt" / "inner" / "bin");
    make_pack(dir / "tolvern");
    ::setenv("TOLVERN_TOOLCHAIN_DIR", (dir / "tolvern").c_str(), 1);
    ASSERT_EQ(resolve_toolchain_bin(bin, sizeof bin), 1);
    EXPECT_EQ(fs::path(bin), dir / "tolvern" / "bin");
    // What the SDK tool reported wins.
    make_pack(dir / "reported");
    std::strcpy(g_setup.cli_toolchain_bin, (dir / "reported" / "bin").c_str());
    ASSERT_EQ(resolve_toolchain_bin(bin, sizeof bin), 1);
    EXPECT_EQ(fs::path(bin), dir / "reported" / "bin");
    // A buffer too small for the answer is a miss.
    char tiny[8];
    // The tail "/reported/bin" is 13 characters on its own, so the path cannot fit in 8 bytes with
    // its terminator. The call reports 0 although the place exists.
    EXPECT_EQ(resolve_toolchain_bin(tiny, sizeof tiny), 0);
}

TEST_F(SetupHostTest, CacheBasesComeInOrderOnceEach) {
    ::setenv("TOLVERN_TOOLCHAIN_CACHE", (dir / "Base").c_str(), 1);
    ::setenv("TOLVERN_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "share").c_str(), 1);
    std::vector<std::string> bases;
    // The first variable is used as it stands, while the others get their toolchains subfolder
    // appended. The count is one explicit base, one data home, and a tolvern and kelvane pair for
    // each of the cache, share and home folders: 1 + 1 + 2 + 2 + 2 = 8.
    ASSERT_EQ(collect_toolchain_cache_bases(bases), 8);
    EXPECT_EQ(bases[0], (dir / "Base").string());
    EXPECT_EQ(bases[1], (dir / "data" / "toolchains" / "cmake-clang-v1").string());
    EXPECT_EQ(bases[2], (dir / "cache" / "tolvern" / "toolchains" / "cmake-clang-v1").string());
    EXPECT_EQ(bases[3], (dir / "cache" / "kelvane" / "toolchains" / "cmake-clang-v1").string());
    EXPECT_EQ(bases[4], (dir / "share" / "tolvern" / "toolchains" / "cmake-clang-v1").string());
    EXPECT_EQ(bases[7], (dir / "home" / ".local/share/kelvane/toolchains/cmake-clang-v1").string());
    // Two bases that differ only in letter case count once.
    ::setenv("TOLVERN_TOOLCHAIN_CACHE", (dir / "DATA" / "toolchains" / "CMAKE-clang-v1").c_str(), 1);
    // The explicit base now matches the data-home one apart from case, so 8 drops to 7, and the
    // spelling met first is the one kept. The reused vector is refilled by the call, not appended
    // to.
    ASSERT_EQ(collect_toolchain_cache_bases(bases), 7);
    EXPECT_EQ(bases[0], (dir / "DATA" / "toolchains" / "CMAKE-clang-v1").string());
    // A Store interpreter's copy of a per-user base joins after the per-user ones.
    fs::create_directories(dir / "cache" / "Packages" / "PythonSoftwareFoundation.Python.3.11_x" / "LocalCache" /
                           "Local" / "tolvern" / "toolchains" / "cmake-clang-v1");
    ::unsetenv("TOLVERN_TOOLCHAIN_CACHE");
    ::unsetenv("TOLVERN_DATA_HOME");
    ::unsetenv("XDG_DATA_HOME");
    // Without the three variables, 8 bases lose the explicit one, the data-home one and the share
    // pair, which leaves 4. The Store copy makes 5 and lands at index 2, behind the pair under
    // dir/cache.
    ASSERT_EQ(collect_toolchain_cache_bases(bases), 5);
    EXPECT_NE(bases[2].find("PythonSoftwareFoundation.Python.3.11_x/LocalCache/Local/tolvern"), std::string::npos)
        << bases[2];
}

// The pack's folder name has a space, so a value split at blanks anywhere on the way to the child
// would show up in the comparisons below.
TEST_F(SetupHostTest, ActivationKeepsItsEnvironmentForChildrenOnly) {
    make_pack(dir / "pack dir", {.python = true});
    ::setenv("TOLVERN_TOOLCHAIN_DIR", (dir / "pack dir").c_str(), 1);
    ::setenv("CMAKE_PREFIX_PATH", "/opt/x", 1);
    const std::set<std::string> before = environment();
    ASSERT_EQ(activate_toolchain_path(), 1);
    // Activation puts its values into g_setup.toolchain_env and must leave the process environment
    // exactly as it was, with no variable added, changed or removed.
    EXPECT_EQ(environment(), before);
    std::map<std::string, std::string> env(g_setup.toolchain_env.begin(), g_setup.toolchain_env.end());
    const std::string root = (dir / "pack dir").string();
    // rfind with position 0 is a starts-with check: python comes first, then bin, and whatever
    // PATH held before may follow.
    EXPECT_EQ(env["PATH"].rfind(root + "/python:" + root + "/bin:", 0), 0u) << env["PATH"];
    EXPECT_EQ(env["TOLVERN_PYTHON"], root + "/python/bin/python3");
    EXPECT_EQ(env["TOLVERN_TOOLCHAIN_DIR"], root);
    EXPECT_EQ(env["ZLIB_ROOT"], root);
    EXPECT_EQ(env["CMAKE_PREFIX_PATH"], root + ":/opt/x");
    ASSERT_EQ(activate_toolchain_path(), 1);  // the root is not put in front twice
    env = {g_setup.toolchain_env.begin(), g_setup.toolchain_env.end()};
    EXPECT_EQ(env["CMAKE_PREFIX_PATH"], root + ":/opt/x");
    // The second activation replaced the list instead of appending to it: PATH, TOLVERN_PYTHON,
    // TOLVERN_TOOLCHAIN_DIR, ZLIB_ROOT and CMAKE_PREFIX_PATH make five.
    EXPECT_EQ(g_setup.toolchain_env.size(), 5u);
    // A child sees the toolchain environment; this process does not.
    std::string line;
    ASSERT_EQ(capture_argv_first_line({"/bin/sh", "-c", "echo \"$ZLIB_ROOT\""}, line), 1);
    EXPECT_EQ(line, root);
    EXPECT_EQ(std::getenv("ZLIB_ROOT"), nullptr);
}

// The children's PATH starts from this process's own PATH at every activation,
// names each folder once, and a PATH over 8,191 characters is refused whole.
TEST_F(SetupHostTest, TheChildrensPathIsBuiltFromTheOwnPathOnceAndNeverCut) {
    // PATH belongs to the whole test process. Restoring it in a destructor also covers an ASSERT
    // that leaves the test early, and the value is held as a string because setenv may invalidate
    // what getenv returned.
    struct KeepPath {
        std::string value = std::getenv("PATH") ? std::getenv("PATH") : "";
        ~KeepPath() { ::setenv("PATH", value.c_str(), 1); }
    } keep;
    make_pack(dir / "pack", {.python = true});
    const std::string root = (dir / "pack").string();
    const std::string py = root + "/python", bin = root + "/bin";
    ::setenv("TOLVERN_TOOLCHAIN_DIR", root.c_str(), 1);
    auto child_path = [] {
        for (const auto& [k, v] : g_setup.toolchain_env)
            if (k == "PATH") return v;
        return std::string("(unset)");
    };
    // In the second row the pack's bin moves to the front and loses its old place, and the
    // repeated /usr/bin goes. In the third, the empty first entry survives, since an empty PATH
    // entry stands for the current folder.
    static const struct {
        const char* own;  // {bin} and {py} stand for the pack's folders
        const char* want;
    } k_cases[] = {
        {"/usr/bin:/bin", "{py}:{bin}:/usr/bin:/bin"},
        {"/usr/bin:{bin}:/bin:/usr/bin", "{py}:{bin}:/usr/bin:/bin"},
        {":/usr/bin", "{py}:{bin}::/usr/bin"},
    };
    auto expand = [&](std::string t) {
        // The loop ends because the folder put in contains no placeholder itself.
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"{bin}", bin}, {"{py}", py}})
            for (size_t at; (at = t.find(key)) != std::string::npos;) t.replace(at, key.size(), value);
        return t;
    };
    for (const auto& c : k_cases) {
        SCOPED_TRACE(c.own);
        ::setenv("PATH", expand(c.own).c_str(), 1);
        ASSERT_EQ(activate_toolchain_path(), 1);
        EXPECT_EQ(child_path(), expand(c.want));
        ASSERT_EQ(activate_toolchain_path(), 1);  // again: nothing more in front
        EXPECT_EQ(child_path(), expand(c.want));
    }

    // At the limit it is taken; one character more and nothing is activated.
    const std::string head = py + ":" + bin + ":";
    // The head, the slash and the filler add up to head + 1 + (8191 - head - 1) = 8191 characters,
    // exactly the limit. The appended q makes 8192.
    std::string own = "/" + std::string(8191 - head.size() - 1, 'p');
    ::setenv("PATH", own.c_str(), 1);
    ASSERT_EQ(activate_toolchain_path(), 1);
    EXPECT_EQ(child_path().size(), 8191u);
    own += "q";
    ::setenv("PATH", own.c_str(), 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(activate_toolchain_path(), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "kelvane: the toolchain's PATH would be 8192 characters, over the 8191-character limit; the "
                   "toolchain at " + root + " is not activated\n");
    // A refusal empties toolchain_bin but leaves the earlier child environment alone, so the two
    // are not cleared together.
    EXPECT_EQ(g_setup.toolchain_bin[0], 0);
    EXPECT_EQ(child_path().size(), 8191u);  // the last good one stays
    std::string built;
    EXPECT_FALSE(setup_child_path({py, bin}, built));
    // The builder still hands back the full 8192-character text along with its false result, which
    // lets a caller report the length.
    EXPECT_EQ(built, head + own);
}

TEST_F(SetupHostTest, TheSmokeTestCompilesAProbeOnlyWithAWholePack) {
    // If a shell ever parsed this path, the command inside it would create "pwned" in the working
    // folder. That is why the working folder is moved to dir before the check runs.
    const fs::path odd = dir / "a \"quoted\" $(touch pwned) pack";
    make_pack(odd);
    fs::current_path(dir);
    EXPECT_EQ(toolchain_bin_is_healthy((odd / "bin").c_str()), 1);
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    const std::string log = slurp(odd / "calls.log");
    // Each path reached the programs as one argument; the probe lived in a folder of its own.
    EXPECT_NE(log.find("--version\n---\n"), std::string::npos) << log;
    EXPECT_NE(log.find("clang [--version]"), std::string::npos) << log;
    EXPECT_NE(log.find("/kelvane-tc-probe-" + std::to_string(::getpid()) + ".c] [-o] ["), std::string::npos) << log;
    EXPECT_EQ(log.find("/tmp/kelvane-tc-probe"), std::string::npos) << log;

    make_pack(dir / "nolinker", {.linker = false});
    EXPECT_EQ(toolchain_bin_is_healthy((dir / "nolinker" / "bin").c_str()), 0);
    // The missing linker is noticed before clang is started, so the log has no trace of it. A
    // failing cmake stops the check at the same point further down.
    EXPECT_EQ(slurp(dir / "nolinker" / "calls.log").find("clang"), std::string::npos);
    make_pack(dir / "badclang", {.clang_exit = 1});
    EXPECT_EQ(toolchain_bin_is_healthy((dir / "badclang" / "bin").c_str()), 0);
    make_pack(dir / "badcmake", {.cmake_exit = 2});
    EXPECT_EQ(toolchain_bin_is_healthy((dir / "badcmake" / "bin").c_str()), 0);
    EXPECT_EQ(slurp(dir / "badcmake" / "calls.log").find("clang"), std::string::npos);

    ::setenv("TOLVERN_TOOLCHAIN_DIR", odd.c_str(), 1);
    const fs::path project = make_project(dir / "proj");
    ::setenv("KELVANE_PROJECT_ROOT", project.c_str(), 1);
    ASSERT_EQ(discover_project_root(), 1);
    EXPECT_EQ(host_portable_cmake_ready(), 1);
    EXPECT_EQ(fs::path(g_setup.cmake), odd / "bin" / "cmake");
    ::setenv("TOLVERN_TOOLCHAIN_MIN_VERSION", "9", 1);
    // The pack is still healthy and g_setup.cmake is already filled, yet readiness is judged
    // afresh and the raised minimum turns it down.
    EXPECT_EQ(host_portable_cmake_ready(), 0);
}

TEST_F(SetupHostTest, TheProcessRunnerTakesArgumentsAsTheyAre) {
    const fs::path log = dir / "args.log";
    write_file(dir / "tool", recording_script(log) + "exit 0\n", true);
    HostProcessRequest r;
    r.argv = {(dir / "tool").string(), "a b", "\"q\"", "$(id)", ";rm -rf x", ""};
    int code = -1;
    ASSERT_TRUE(host_process_run(r, code));
    EXPECT_EQ(code, 0);
    // The script logs one argument per line and then "---". The blank line before the dashes is
    // the empty last argument, which must not be dropped.
    EXPECT_EQ(slurp(log), "a b\n\"q\"\n$(id)\n;rm -rf x\n\n---\n");
    r.argv = {(dir / "missing").string()};
    // A program that cannot be started makes the call return false. One that runs and fails, like
    // the exit 3 below, returns true and reports its status through code.
    EXPECT_FALSE(host_process_run(r, code));
    r.argv = {"/bin/sh", "-c", "exit 3"};
    ASSERT_TRUE(host_process_run(r, code));
    EXPECT_EQ(code, 3);
    r.argv = {"/bin/sh", "-c", "echo \"$ONLY_CHILD\""};
    r.env = {{"ONLY_CHILD", "seen"}};
    std::string line;
    EXPECT_TRUE(host_process_first_line(r, line, 100, 8000));
    EXPECT_EQ(line, "seen");
    r.env.clear();
    r.argv = {"/bin/sh", "-c", "printf 'first\\r\\nsecond\\n'"};
    EXPECT_TRUE(host_process_first_line(r, line, 100, 8000));
    // The carriage return is stripped along with the line feed, and the second line is discarded.
    EXPECT_EQ(line, "first");
    // A child that keeps running after its line is ended.
    r.argv = {"/bin/sh", "-c", "echo up; exec sleep 30"};
    EXPECT_TRUE(host_process_first_line(r, line, 100, 50));
    EXPECT_EQ(line, "up");
    EXPECT_FALSE(host_process_find_on_path("sh").empty());
    EXPECT_EQ(host_process_find_on_path("no-such-program-here"), "");
}

}  // namespace
