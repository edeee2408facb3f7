// Shards published by the background compiler: the path checks against the
// canonical cache root, the file loaded through its descriptor (a file swapped
// in after the check is not the one loaded), commit refusals, the prepare
// thread's message, and prepare and commit on two threads.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "runtime/include/cpu_state.h"
#include "tests/runtime/overlay/loader_fixture.h"

namespace {

using namespace loader_test;

// Shard names below begin with 00100000, the physical form of this address.
constexpr uint32_t kEntry = 0x80100000u;

// A prepared shard is a handle that ends in exactly one of two calls, commit or discard, and no
// test touches it afterwards. Running the candidate tells which module's code was really loaded.
class Publish : public LoaderTest {
protected:
    // The variants differ in one factor, 3 for "good" and 5 for "mul5", so the result of a run
    // names the module.
    fs::path publish(const char* name, const char* variant = "good") {
        return add_shard(tier_dir(), name, variant, ManifestSpec{{fn_entry(kEntry)}});
    }
    // Passes 2 in register 4 and returns register 2, the first argument and the result in the MIPS
    // convention. "good" gives 2 * 3 + 0x1234 = 4666 and "mul5" gives 4670.
    static uint32_t run_candidate(int c) {
        CPUState cpu{};
        cpu.gpr[4] = 2;
        overlay_loader_candidate(c)->fn(&cpu);
        return cpu.gpr[2];
    }
};

TEST_F(Publish, APreparedShardCommitsUnderItsCanonicalPath) {
    const fs::path p = publish("00100000_00000001.dll");
    init();
    // Spelled with a detour through the folder above.
    const std::string spelled = (tier_dir() / ".." / kTag / "00100000_00000001.dll").string();
    char canonical[kCachePathMax];
    ASSERT_EQ(published_path_valid(spelled.c_str(), canonical), 1);
    EXPECT_STREQ(canonical, p.c_str());
    PublishedShard* shard = overlay_loader_prepare_published(spelled.c_str());
    ASSERT_NE(shard, nullptr);
    EXPECT_STREQ(shard->path, p.c_str());
    EXPECT_NE(shard->module, nullptr);
    EXPECT_EQ(overlay_loader_commit_published(shard), 1);
    ASSERT_EQ(overlay_loader_loaded_path_count(), 1);
    EXPECT_STREQ(overlay_loader_loaded_path(0), p.c_str());
    EXPECT_EQ(run_candidate(0), 2u * 3u + 0x1234u);
    // The same path again: already loaded.
    shard = overlay_loader_prepare_published(p.c_str());
    // Preparing a loaded path again still succeeds; the duplicate is found at commit, which
    // returns 0 and adds no candidate. That works across spellings because the canonical path is
    // the one recorded.
    ASSERT_NE(shard, nullptr);
    EXPECT_EQ(overlay_loader_commit_published(shard), 0);
    EXPECT_EQ(overlay_loader_candidate_count(), 1);
}

TEST_F(Publish, PathsOutsideTheRootOrWithoutAShardNameAreRefused) {
    publish("00100000_00000001.dll");
    init();
    const fs::path outside_dir = root.parent_path() / (root.filename().string() + "-outside");
    fs::create_directories(outside_dir);
    const fs::path outside = outside_dir / "00100000_00000002.dll";
    fs::copy_file(shard_so("good"), outside, fs::copy_options::overwrite_existing);
    // The link has a proper shard name inside the root, so only resolving it reveals that the file
    // is elsewhere.
    const fs::path link = tier_dir() / "00100000_00000003.dll";
    fs::create_symlink(outside, link);
    const fs::path badname = tier_dir() / "not_a_shard.dll";
    fs::copy_file(shard_so("good"), badname);
    // A folder beside the root whose name starts with the root's.
    const fs::path twin = fs::path(root.string() + "x") / "00100000_00000004.dll";
    // Comparing path text without the separator after the root would take this folder for part of
    // the cache.
    fs::create_directories(twin.parent_path());
    fs::copy_file(shard_so("good"), twin);
    // The root's name in other case: another folder on this file system.
    std::string upper = root.filename().string();
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    const fs::path cased = root.parent_path() / upper / kGame / "00100000_00000005.dll";
    fs::create_directories(cased.parent_path());
    fs::copy_file(shard_so("good"), cased);
    const fs::path pipe = tier_dir() / "00100000_00000006.dll";
    // The name and place are fine, so the refusal must come from the file type. An ordinary
    // blocking open for reading would wait here for a writer that never comes.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // The last path has a good name in the right folder but no file behind it.
    for (const fs::path& p : {outside, link, badname, twin, cased, tier_dir() / "00100000_00000009.dll"}) {
        SCOPED_TRACE(p.string());
        char canonical[kCachePathMax];
        EXPECT_EQ(published_path_valid(p.c_str(), canonical), 0);
        EXPECT_EQ(overlay_loader_prepare_published(p.c_str()), nullptr);
    }
    EXPECT_EQ(overlay_loader_prepare_published(pipe.c_str()), nullptr) << "not a file";
    EXPECT_EQ(overlay_loader_prepare_published(""), nullptr);
    EXPECT_EQ(overlay_loader_prepare_published(nullptr), nullptr);
    // These folders stand beside the root, not in it, so they are removed here by name. The
    // error_code form keeps a failed removal from throwing.
    std::error_code ec;
    fs::remove_all(outside_dir, ec);
    fs::remove_all(twin.parent_path(), ec);
    fs::remove_all(root.parent_path() / upper, ec);
}

// The file and its manifest are in place, which leaves the missing init() as the reason for the
// refusal.
TEST_F(Publish, NothingIsPreparedBeforeStartUp) {
    const fs::path p = publish("00100000_00000001.dll");
    EXPECT_EQ(overlay_loader_prepare_published(p.c_str()), nullptr);
}

TEST_F(Publish, AFileReplacedAfterPrepareIsNotTheOneLoaded) {
    const fs::path p = publish("00100000_00000001.dll");
    init();
    PublishedShard* shard = overlay_loader_prepare_published(p.c_str());
    ASSERT_NE(shard, nullptr);
    const fs::path swap = tier_dir() / "swap.tmp";
    fs::copy_file(shard_so("mul5"), swap);
    // The rename puts a new file under the old name, while an image already opened or mapped lives
    // on. A load by path at commit time would pick up "mul5" and give 4670.
    fs::rename(swap, p);
    ASSERT_EQ(overlay_loader_commit_published(shard), 1);
    EXPECT_EQ(run_candidate(0), 2u * 3u + 0x1234u) << "the prepared image runs, not the new file";
}

TEST_F(Publish, EachPublishedShardRunsItsOwnCode) {
    // One after the other, so a descriptor number could come round again.
    const char* variants[] = {"good", "mul5", "good", "mul5"};
    init();
    // Neighbouring shards use different variants, so getting the previous module back by mistake
    // changes the result: i = 1 expects 2 * 5 and i = 2 expects 2 * 3. Candidate i is the shard
    // committed in round i.
    for (int i = 0; i < 4; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "00100000_0000000%d.dll", i + 1);
        const fs::path p = publish(name, variants[i]);
        ASSERT_EQ(overlay_loader_commit_published(overlay_loader_prepare_published(p.c_str())), 1) << name;
        EXPECT_EQ(run_candidate(i), 2u * (i % 2 ? 5u : 3u) + 0x1234u) << name;
    }
}

TEST_F(Publish, FrozenLoadingUnloadsThePreparedShard) {
    const fs::path p = publish("00100000_00000001.dll");
    init();
    PublishedShard* shard = overlay_loader_prepare_published(p.c_str());
    ASSERT_NE(shard, nullptr);
    // Set between prepare and commit, so the module is already loaded when commit refuses it and
    // has to be let go.
    overlay_loader_set_load_freeze(1);
    EXPECT_EQ(overlay_loader_commit_published(shard), 0);
    overlay_loader_set_load_freeze(0);
    EXPECT_EQ(overlay_loader_loaded_path_count(), 0);
    // RTLD_NOLOAD loads nothing and returns null unless the module is still resident, which makes
    // it a probe for a leaked reference.
    EXPECT_EQ(dlopen(p.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    shard = overlay_loader_prepare_published(p.c_str());
    ASSERT_NE(shard, nullptr);
    overlay_loader_discard_prepared(shard);
    overlay_loader_discard_prepared(nullptr);
    EXPECT_EQ(overlay_loader_commit_published(nullptr), 0);
}

TEST_F(Publish, ARootMadeAfterStartUpIsCanonicalisedOnFirstUse) {
    // A file where a folder of the root should be: start-up cannot make it.
    write_text(root / "blocker", "x");
    const fs::path late = root / "blocker" / "cache";
    // Start-up succeeds although the root cannot be created; only publication is refused until the
    // root exists.
    overlay_loader_init(late.c_str(), kGame, kConfigHash);
    ASSERT_EQ(overlay_loader_active(), 1);
    // Refused, and said on the prepare side until a commit hands it on.
    EXPECT_EQ(overlay_loader_prepare_published((late / "x" / "00100000_00000001.dll").c_str()), nullptr);
    EXPECT_EQ(msg().find("publication"), std::string::npos);
    // Committing null loads nothing but still passes the waiting message on. A caller that dropped
    // null results from prepare would lose the reason for the refusal.
    EXPECT_EQ(overlay_loader_commit_published(nullptr), 0);
    EXPECT_EQ(msg(), "publication rejected: cache root " + late.string() + " does not canonicalize");
    fs::remove(root / "blocker");
    const fs::path p = late / kGame / "gcc" / "00100000_00000001.dll";
    fs::create_directories(p.parent_path());
    fs::copy_file(shard_so("good"), p);
    // The manifest sits beside the shard under the same stem. replace_extension changes its
    // object, hence the copy of p.
    write_text(fs::path(p).replace_extension(".ranges"), manifest_text(ManifestSpec{{fn_entry(kEntry)}}));
    PublishedShard* shard = overlay_loader_prepare_published(p.c_str());
    ASSERT_NE(shard, nullptr);
    EXPECT_EQ(overlay_loader_commit_published(shard), 1);
}

TEST_F(Publish, PrepareOnItsOwnThreadAndCommitOnThisOne) {
    constexpr int kShards = 24;
    std::vector<fs::path> paths;
    for (int i = 0; i < kShards; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "00100000_%08X.dll", unsigned(i + 1));
        ManifestSpec spec{{fn_entry(kEntry)}};
        paths.push_back(add_shard(tier_dir(), name, "good", spec));
    }
    init();
    std::mutex lock;
    std::condition_variable ready;
    std::deque<PublishedShard*> queue;
    int prepared = 0;
    // The lambda uses the locals by reference, so the thread must be joined before they go out of
    // scope.
    std::thread preparer([&] {
        for (const fs::path& p : paths) {
            // Runs outside the lock, which covers the queue and the counter; prepare here can
            // therefore overlap a commit on the main thread.
            PublishedShard* s = overlay_loader_prepare_published(p.c_str());
            std::lock_guard<std::mutex> guard(lock);
            queue.push_back(s);
            ++prepared;
            ready.notify_one();
        }
    });
    int committed = 0, loaded = 0;
    // Counts commits tried and not shards loaded, so a failed prepare cannot leave the loop
    // waiting for ever.
    while (committed < kShards) {
        PublishedShard* s = nullptr;
        {
            std::unique_lock<std::mutex> guard(lock);
            // The predicate covers both a notify sent before this wait began and a wake-up with
            // nothing queued.
            ready.wait(guard, [&] { return !queue.empty(); });
            s = queue.front();
            queue.pop_front();
        }
        // An ASSERT would return with the thread still joinable, and destroying it then ends the
        // process.
        EXPECT_NE(s, nullptr);
        if (overlay_loader_commit_published(s) > 0) ++loaded;
        ++committed;
    }
    preparer.join();
    // Read without the lock, which is fine once join() has returned.
    EXPECT_EQ(prepared, kShards);
    EXPECT_EQ(loaded, kShards);
    // All shards list the same function address and each one still becomes a candidate of its own.
    EXPECT_EQ(overlay_loader_candidate_count(), kShards);
    EXPECT_EQ(overlay_loader_dll_count(), kShards);
}

}  // namespace
