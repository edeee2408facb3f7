// Every corpus file and crash reproducer under fuzz/<target>/ goes through
// the same body the fuzzer runs, so a fault found once stays fixed. The seeds
// come from our own writers; KELVANE_FUZZ_WRITE_SEEDS=1 rewrites them into the
// source tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "tests/fuzz/fuzz_seeds.h"

namespace fs = std::filesystem;

namespace {

// Derives from std::runtime_error so that the catch of std::exception in run() takes it and its
// text reaches the test report.
struct FuzzCheckFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throwing leaves the target body at the broken check, so the test run goes on with the next
// input. A check in the cue target reads "fuzz_cue: ...".
void throw_on_failure(const char* target, const char* what) {
    throw FuzzCheckFailed(std::string("fuzz_") + target + ": " + what);
}

fs::path target_dir(const std::string& name) { return fs::path(KELVANE_SOURCE_DIR) / "fuzz" / name; }

std::vector<uint8_t> read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The error_code form of the iterator turns a folder that can't be opened into an empty list,
// which a target without a crashes folder relies on. Directory order is unspecified, so the paths
// are sorted to give the same run order everywhere.
std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file()) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// Runs one input; a broken check or an exception becomes a test failure.
void run(const Kelvane::FuzzTarget& target, const std::vector<uint8_t>& bytes, const std::string& label) {
    Kelvane::fuzz_set_failure_handler(throw_on_failure);
    try {
        target.body(bytes.data(), bytes.size());
    } catch (const std::exception& e) {
        ADD_FAILURE() << label << ": " << e.what();
    }
    Kelvane::fuzz_set_failure_handler(nullptr);
}

}  // namespace

namespace Kelvane {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace of
// FuzzTarget, outside the anonymous one.
void PrintTo(const FuzzTarget& target, std::ostream* os) { *os << target.name; }
}  // namespace Kelvane

namespace {

class FuzzReplay : public ::testing::TestWithParam<Kelvane::FuzzTarget> {};

TEST_P(FuzzReplay, CorpusAndCrashFilesHold) {
    const Kelvane::FuzzTarget& target = GetParam();
    const std::vector<fs::path> corpus = files_in(target_dir(target.name) / "corpus");
    // EXPECT rather than ASSERT: the crash files below still run when the corpus is empty.
    EXPECT_FALSE(corpus.empty()) << "no seeds for " << target.name;
    for (const auto& f : corpus) run(target, read_all(f), f.string());
    for (const auto& f : files_in(target_dir(target.name) / "crashes")) run(target, read_all(f), f.string());
}

TEST_P(FuzzReplay, WriterSeedsHoldAndAreCommitted) {
    const Kelvane::FuzzTarget& target = GetParam();
    // Looks at the first character alone: "1" and "10" turn writing on, while "0", "true" and an
    // unset variable leave it off.
    const bool write = [] {
        const char* v = std::getenv("KELVANE_FUZZ_WRITE_SEEDS");
        return v && v[0] == '1';
    }();
    int seeds = 0;
    for (const kelvane_test::FuzzSeed& seed : kelvane_test::make_fuzz_seeds()) {
        // The full seed set is built again for each target, and seeds of other targets are
        // skipped.
        if (seed.target != target.name) continue;
        ++seeds;
        EXPECT_LE(seed.bytes.size(), 16u * 1024) << seed.name;
        run(target, seed.bytes, seed.target + "/" + seed.name);
        const fs::path file = target_dir(target.name) / "corpus" / seed.name;
        if (write) {
            fs::create_directories(file.parent_path());
            // The stream is a temporary, closed at the end of this statement, so the file is
            // complete before the check below looks for it.
            std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(seed.bytes.data()),
                                                        std::streamsize(seed.bytes.size()));
        }
        EXPECT_TRUE(fs::exists(file)) << file << " (regenerate with KELVANE_FUZZ_WRITE_SEEDS=1)";
    }
    // A target that no builder makes a seed for fails here.
    EXPECT_GT(seeds, 0);
}

// The reverse of the corpus check: a folder under fuzz/ that is missing from the target table
// would otherwise never be replayed.
TEST(FuzzTargets, EveryFolderIsATarget) {
    std::set<std::string> names;
    for (const auto& t : Kelvane::k_fuzz_targets) names.insert(t.name);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::path(KELVANE_SOURCE_DIR) / "fuzz", ec))
        if (e.is_directory() && e.path().filename() != "common") {
            EXPECT_TRUE(names.count(e.path().filename().string())) << e.path();
        }
}

// GoogleTest accepts only letters, digits and underscores in these suffixes and wants them unique,
// so target names must keep to that.
std::string target_name(const ::testing::TestParamInfo<Kelvane::FuzzTarget>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(Kelvane::k_fuzz_targets), target_name);

}  // namespace
