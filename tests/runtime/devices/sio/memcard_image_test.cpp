/*
 * Exercises memory card images end to end: each test prepares files in its own output directory,
 * opens them with memcard_init_slots, changes sectors in memory, flushes, and compares the bytes
 * on disk. A sector write reaches the file only at memcard_flush, whose outcome is then read with
 * memcard_last_flush_result. Calls number the slots from 0, while file names and messages number
 * the cards from 1. Tests that need a failing or dying writer fork a child, so that resource
 * limits and signals never touch the test process, and the parent judges the exit status and the
 * files left behind.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>

#include "runtime/devices/sio/memcard.h"
#include "runtime/host/host_osd.h"
#include "tests/support/guest_exe.h"

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, the same as an empty file.
static std::vector<uint8_t> slurp(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
// Replaces whatever the file held. The stream closes on return, so the bytes are in place before
// the next call opens the file.
static void spit(const std::string& p, const std::vector<uint8_t>& d) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size()));
}

class Memcard : public ::testing::Test {
protected:
    void SetUp() override {
        // The memcard calls take a slot number and no handle, so card state outlives a test within
        // the process and has to be reset here.
        memcard_power_on_reset();
        dir = kelvane_test::test_out_dir();
    }
    void TearDown() override { memcard_set_extension_codec(nullptr, nullptr); }
    std::string dir;
};

TEST_F(Memcard, EmptyDirectoryCreatesFormattedCards) {
    const std::string cards = dir + "/sub/cards/";
    memcard_init_slots(cards.c_str(), nullptr);  // trailing separator still creates the folder
    for (int slot = 1; slot <= 2; ++slot) {
        const std::string p = cards + "card" + std::to_string(slot) + ".mcd";
        // 131072 bytes are 1024 sectors of 128 bytes, or 16 blocks of 8192. Block 0 holds the
        // card's own bookkeeping, which is why the summary counts 15.
        ASSERT_EQ(131072u, fs::file_size(p)) << p;
        MemcardSummary s;
        ASSERT_EQ(0, memcard_summary_path(p.c_str(), &s));
        EXPECT_EQ(1u, s.exists);
        EXPECT_EQ(1u, s.formatted);
        EXPECT_EQ(0u, s.blocks_used);
        EXPECT_EQ(15u, s.total_blocks);
    }
    EXPECT_TRUE(memcard_is_present(0));
    MemcardSummary none;
    // An empty path is no error and still reports the card's capacity; only a null result pointer
    // is refused.
    EXPECT_EQ(0, memcard_summary_path("", &none));
    EXPECT_EQ(15u, none.total_blocks);
    EXPECT_EQ(-1, memcard_summary_path("x", nullptr));
}

TEST_F(Memcard, FormatLayout) {
    std::vector<uint8_t> img(131072);
    memcard_format(img.data());
    EXPECT_EQ('M', img[0]);
    EXPECT_EQ('C', img[1]);
    // The last byte of a header sector is the XOR of the 127 bytes before it: 'M' 0x4D ^ 'C' 0x43
    // = 0x0E, the rest being zero.
    EXPECT_EQ(0x0E, img[127]);
    EXPECT_EQ(0xA0, img[128]);
    EXPECT_EQ(0xA0, img[128 + 127]);
    // Sector 0 is the header and sectors 1 to 15 are the directory, one per data block, so sector
    // 16 starts the next area, filled with 0xFF up to sector 35.
    EXPECT_EQ(0xFF, img[16 * 128]);
    EXPECT_EQ(0, img[36 * 128]);
    // Sector 63, the last of block 0, repeats the header sector.
    EXPECT_EQ(std::vector<uint8_t>(img.begin(), img.begin() + 128), std::vector<uint8_t>(img.begin() + 63 * 128, img.begin() + 64 * 128));
    EXPECT_EQ(0xFF, img[8192]);
}

TEST_F(Memcard, TailsAreKeptOrBlockWriting) {
    std::vector<uint8_t> img(131072);
    memcard_format(img.data());
    std::vector<uint8_t> with_tail(131072 + 10);
    std::copy(img.begin(), img.end(), with_tail.begin());
    // The tail counts 1 to 10, so a lost or shifted tail shows up in its last byte.
    for (int i = 0; i < 10; ++i) with_tail[131072 + i] = uint8_t(i + 1);
    spit(dir + "/card1.mcd", with_tail);
    // 300000 exceeds 262144, which is one card plus an equal amount of extension data, so this
    // file may be loaded but not rewritten.
    std::vector<uint8_t> huge(300000, 0x5A);
    std::copy(img.begin(), img.end(), huge.begin());
    spit(dir + "/card2.mcd", huge);
    memcard_init_slots(dir.c_str(), nullptr);
    uint8_t sector[128];
    std::memset(sector, 0x33, 128);
    ASSERT_EQ(0, memcard_write_sector(0, 40, sector));
    memcard_flush(0);
    EXPECT_EQ(0, memcard_last_flush_result(0));
    auto out = slurp(dir + "/card1.mcd");
    ASSERT_EQ(131082u, out.size());
    EXPECT_EQ(10, out.back());
    // Sector 40 starts at byte 5120; the change is saved while the ten tail bytes stay behind the
    // card.
    EXPECT_EQ(0x33, out[40 * 128]);

    ASSERT_TRUE(memcard_is_present(1));
    ASSERT_EQ(0, memcard_write_sector(1, 40, sector));
    memcard_flush(1);
    // -2 means saving is blocked for this file, as distinct from -1 for a write that was tried and
    // failed.
    EXPECT_EQ(-2, memcard_last_flush_result(1));
    EXPECT_EQ(huge, slurp(dir + "/card2.mcd"));
    uint8_t back[128];
    ASSERT_EQ(0, memcard_read_sector(1, 40, back));
    EXPECT_EQ(0x33, back[0]);  // kept in memory
}

TEST_F(Memcard, ShortFileLeavesSlotEmpty) {
    spit(dir + "/card1.mcd", std::vector<uint8_t>(1000, 0));
    memcard_init_slots(dir.c_str(), nullptr);
    EXPECT_FALSE(memcard_is_present(0));
    EXPECT_EQ(1000u, fs::file_size(dir + "/card1.mcd"));
    uint8_t s[128];
    EXPECT_EQ(-1, memcard_read_sector(0, 0, s));
    // Sector numbers run from 0 to 1023, so 1024 is the first one past the end; slot 5 is likewise
    // outside the two slots.
    EXPECT_EQ(-1, memcard_read_sector(0, 1024, s));
    EXPECT_EQ(-1, memcard_read_sector(5, 0, s));
}

// A card the user does not get is named with its reason, once, on the
// terminal and on screen; an existing file is never replaced by a new card.
TEST_F(Memcard, CardsThatCannotBeUsedAreReported) {
    struct Case {
        const char* what;
        // Runs only when the loop reaches the case, and prepares the files on disk before
        // returning the path.
        std::function<std::string()> make;  // the card's path
        // Used as a printf format whose single %s receives the path.
        const char* line;                    // after "memcard: card 1 "
        bool present;
    };
    const Case cases[] = {
        {"short file",
         [&] {
             spit(dir + "/short.mcd", std::vector<uint8_t>(1000, 0));
             return dir + "/short.mcd";
         },
         "not loaded: %s (the file is 1000 bytes, a card is 131072 bytes)\n", false},
        {"folder in its place",
         [&] {
             fs::create_directories(dir + "/folder.mcd");
             return dir + "/folder.mcd";
         },
         "not loaded: %s (not a regular file)\n", false},
        {"folder that does not exist",
         [&] { return dir + "/missing/card.mcd"; },
         "cannot be created: %s (temporary write failed: No such file or directory)\n", false},
        {"file where a folder should be",
         [&] {
             // With a plain file in the middle of the path, the lookup fails with "Not a
             // directory" instead of "No such file", so the card counts as not loaded and no
             // creation is reported.
             spit(dir + "/plain", {1, 2, 3});
             return dir + "/plain/card.mcd";
         },
         "not loaded: %s (Not a directory)\n", false},
        {"larger than a card and its extension data",
         [&] {
             spit(dir + "/huge.mcd", std::vector<uint8_t>(300000, 0));
             return dir + "/huge.mcd";
         },
         "will not be saved: %s (the file is 300000 bytes, more than a card of 131072 bytes and as much extension "
         "data)\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.make();
        // Stays empty for a folder or a missing path, which skips the unchanged-file comparison
        // below.
        const auto before = fs::exists(path) && fs::is_regular_file(path) ? slurp(path) : std::vector<uint8_t>{};
        // Clears the previous case's message, so that an image found later must come from this
        // case.
        host_osd_power_on_reset();
        MemcardConfig config{};
        config.slots[0] = {path.c_str(), 1};
        testing::internal::CaptureStderr();
        memcard_init_slots(nullptr, &config);
        const std::string err = testing::internal::GetCapturedStderr();
        char line[512];
        std::snprintf(line, sizeof line, c.line, path.c_str());
        // Compares the whole captured text, so a repeated line or one about the other,
        // unconfigured slot fails too.
        EXPECT_EQ(std::string("memcard: card 1 ") + line, err);
        EXPECT_EQ(c.present, memcard_is_present(0) != 0);
        const uint32_t* pixels = nullptr;
        int w = 0, h = 0;
        EXPECT_TRUE(host_osd_image(&pixels, &w, &h)) << "nothing on screen";
        if (!before.empty()) {
            EXPECT_EQ(before, slurp(path));
        }
    }
    host_osd_power_on_reset();
}

TEST_F(Memcard, NoTemporaryFileKeepsOldFileAndReports) {
    memcard_init_slots(dir.c_str(), nullptr);
    const auto before = slurp(dir + "/card1.mcd");
    // In a child with no free file descriptors no temporary file can be created
    // (this holds for root too, unlike folder permissions).
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Descriptors must be numbered below 3, and 0 to 2 are taken by the standard streams, so
        // every further open fails.
        rlimit lim{3, 3};
        setrlimit(RLIMIT_NOFILE, &lim);
        uint8_t sector[128];
        std::memset(sector, 0x44, 128);
        // Each failed check sets its own bit, since the parent sees only the exit status: 9 would
        // mean the sector write failed (1) and the dirty mark was lost (8).
        int code = 0;
        if (memcard_write_sector(0, 3, sector) != 0) code |= 1;
        memcard_flush(0);
        if (memcard_last_flush_result(0) != -1) code |= 2;
        uint8_t back[128];
        memcard_read_sector(0, 3, back);
        if (back[0] != 0x44) code |= 4;
        int present = 0, dirty = 0;
        memcard_debug_info(0, nullptr, 0, nullptr, &present, &dirty);
        // A failed flush must leave the card marked dirty, because the change exists only in
        // memory.
        if (!dirty) code |= 8;
        // Leaves at once, so the child does not run on into the remaining tests or the exit
        // handlers.
        _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(before, slurp(dir + "/card1.mcd"));
}

// A write the file system refuses part-way (a full disk, or here the file
// size limit) is reported with the file and the system's words for it.
TEST_F(Memcard, AWriteTheDiskRefusesIsReportedWithItsCause) {
    memcard_init_slots(dir.c_str(), nullptr);
    const std::string log = dir + "/stderr.txt";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child's stderr goes to a file, which the parent can read once the child has ended.
        std::freopen(log.c_str(), "w", stderr);
        // By default this signal kills the process at the size limit; ignored, it lets the write
        // fail with EFBIG, which the code can report.
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &lim);
        uint8_t sector[128];
        std::memset(sector, 0x21, 128);
        memcard_write_sector(0, 9, sector);
        memcard_flush(0);
        // _exit does not flush stdio buffers, so buffered text would be lost without this.
        std::fflush(stderr);
        _exit(memcard_last_flush_result(0) == -1 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    const std::vector<uint8_t> bytes = slurp(log);
    const std::string said(bytes.begin(), bytes.end());
    EXPECT_NE(said.find("Memory card 1 (" + dir + "/card1.mcd) cannot be written (temporary write failed: " +
                        std::strerror(EFBIG) + "): saves will not persist after exit."),
              std::string::npos)
        << said;
}

static bool is_temporary(const fs::path& p) {
    const std::string name = p.filename().string();
    // The length test comes first because size() - 4 would wrap around for shorter names.
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0;
}

TEST_F(Memcard, PublishFailureWhenTargetIsAFolder) {
    // Works as root too: the rename over a folder fails and the temporary file is removed.
    memcard_init_slots(dir.c_str(), nullptr);
    // The card stays loaded in memory, so the sector write below still succeeds and only the final
    // rename meets the folder.
    fs::remove(dir + "/card1.mcd");
    fs::create_directories(dir + "/card1.mcd/inner");
    uint8_t sector[128] = {1};
    ASSERT_EQ(0, memcard_write_sector(0, 3, sector));
    testing::internal::CaptureStderr();
    memcard_flush(0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(-1, memcard_last_flush_result(0));
    // The line names the file and the cause.
    EXPECT_NE(said.find("memcard: Memory card 1 (" + dir + "/card1.mcd) cannot be written (atomic replace failed: "),
              std::string::npos)
        << said;
    int leftovers = 0;
    for (const auto& e : fs::directory_iterator(dir))
        if (is_temporary(e.path())) ++leftovers;
    EXPECT_EQ(0, leftovers);
}

// Runs `body` in a child that the kernel kills once it has written `limit`
// bytes into any one file, as a crash in the middle of a write would.
static void run_killed_after(size_t limit, const std::function<void()>& body) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A child inherits ignored signals, and with this one ignored the write would return an
        // error instead of killing the process.
        signal(SIGXFSZ, SIG_DFL);
        rlimit lim{limit, limit};
        setrlimit(RLIMIT_FSIZE, &lim);
        body();
        // Reached only if the body stayed under the limit; the parent then sees a normal exit and
        // fails the check.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was not stopped mid-write";
}

static int temporaries_in(const std::string& dir) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir))
        if (is_temporary(e.path())) ++n;
    return n;
}

TEST_F(Memcard, KilledCreationLeavesNoShortCard) {
    // 4096 bytes is far less than a card, so the child dies while writing the first one.
    run_killed_after(4096, [&] { memcard_init_slots(dir.c_str(), nullptr); });
    // No half-created card under the final name...
    EXPECT_FALSE(fs::exists(dir + "/card1.mcd") && fs::file_size(dir + "/card1.mcd") != 131072u);
    // ...so the next run creates both cards whole.
    memcard_init_slots(dir.c_str(), nullptr);
    for (int slot = 0; slot < 2; ++slot) {
        EXPECT_TRUE(memcard_is_present(slot)) << slot;
        const std::string p = dir + "/card" + std::to_string(slot + 1) + ".mcd";
        EXPECT_EQ(131072u, fs::file_size(p)) << p;
    }
    // Opening the cards again also cleared away what the killed child left.
    EXPECT_EQ(0, temporaries_in(dir));
}

TEST_F(Memcard, TemporaryFileOfAKilledWriterIsRemovedAtTheNextOpen) {
    memcard_init_slots(dir.c_str(), nullptr);
    const auto before = slurp(dir + "/card1.mcd");
    run_killed_after(4096, [&] {
        uint8_t sector[128];
        std::memset(sector, 0x21, 128);
        memcard_write_sector(0, 50, sector);
        memcard_flush(0);
    });
    // The killed child had no chance to clean up, so its partial file remains beside the untouched
    // card.
    ASSERT_EQ(1, temporaries_in(dir));
    EXPECT_EQ(before, slurp(dir + "/card1.mcd"));
    memcard_init_slots(dir.c_str(), nullptr);
    EXPECT_EQ(0, temporaries_in(dir));
    EXPECT_TRUE(memcard_is_present(0));
    // Another live writer's temporary file is its own business.
    const std::string live = dir + "/card1.mcd." + std::to_string(getppid()) + ".tmp";
    // The name carries the parent's process id, which belongs to a running process, whereas the
    // killed child has already been waited for and its id is gone.
    spit(live, std::vector<uint8_t>(10, 1));
    memcard_init_slots(dir.c_str(), nullptr);
    EXPECT_TRUE(fs::exists(live));
    fs::remove(live);
}

TEST_F(Memcard, KilledWriterNeverLeavesATornCard) {
    memcard_init_slots(dir.c_str(), nullptr);
    const std::string path = dir + "/card1.mcd";
    std::vector<uint8_t> formatted(131072);
    memcard_format(formatted.data());
    // The kill comes about 0, 7, 14 and 21 ms after the first publish, to hit different points of
    // the write cycle.
    for (int round = 0; round < 4; ++round) {
        int ready[2];
        ASSERT_EQ(0, pipe(ready));
        // Each child starts from the parent's memory, where the card is still as formatted,
        // whatever the previous round left in the file.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            uint8_t sector[128];
            for (int i = 0;; ++i) {
                // Values 1-0xFE: never the formatted card's 0xFF.
                std::memset(sector, 1 + i % 0xFE, 128);
                // All 40 sectors get the same value before each flush, so two values in one file
                // would prove a mix of two saves.
                for (uint32_t s = 100; s < 140; ++s) memcard_write_sector(0, s, sector);
                memcard_flush(0);
                // Reports only the first flush; from then on the file must hold one of this
                // child's complete saves, whenever the kill comes.
                if (i == 0) {
                    const char ok = memcard_last_flush_result(0) == 0 ? 1 : 0;
                    if (write(ready[1], &ok, 1) != 1) _exit(3);
                }
            }
        }
        // With the parent's copy of the write end closed, read returns 0 if the child dies early,
        // instead of blocking forever.
        close(ready[1]);
        char published = 0;
        ASSERT_EQ(1, read(ready[0], &published, 1));
        close(ready[0]);
        ASSERT_EQ(1, published) << round;
        usleep(round * 7000);
        kill(child, SIGKILL);
        // Waits until the child is really gone, so nothing can replace the file while it is being
        // read.
        waitpid(child, nullptr, 0);
        const auto file = slurp(path);
        ASSERT_EQ(131072u, file.size()) << round;
        // At least the first publish reached the file: its sectors hold a written value.
        const uint8_t v = file[100 * 128];
        EXPECT_NE(0xFF, v) << round;
        // Bytes 12800 to 17919 must all match the first one; the two comparisons after this check
        // that everything outside that range is still as formatted.
        for (size_t i = 100 * 128; i < 140 * 128; ++i) ASSERT_EQ(v, file[i]) << round << " at " << i;
        EXPECT_EQ(std::vector<uint8_t>(formatted.begin(), formatted.begin() + 100 * 128),
                  std::vector<uint8_t>(file.begin(), file.begin() + 100 * 128)) << round;
        EXPECT_EQ(std::vector<uint8_t>(formatted.begin() + 140 * 128, formatted.end()),
                  std::vector<uint8_t>(file.begin() + 140 * 128, file.end())) << round;
    }
}
