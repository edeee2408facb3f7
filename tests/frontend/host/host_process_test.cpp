// The process runner's streamed form: standard output and error on one pipe,
// chunks no larger than asked, the exit code, and a child below normal
// priority.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/host/host_process.h"
#include "tests/support/guest_exe.h"

namespace {

// Starts child processes through the host process runner and checks what comes back from them. In
// the streamed tests host_process_run_output passes each piece of output to collect, which adds it
// to the Seen given as the user pointer; the test then compares the text, the chunk sizes and the
// exit code. Nothing clears a Seen, so each run whose text is compared gets a fresh one.
struct Seen {
    std::string text;
    size_t largest = 0;
    size_t chunks = 0;
};

void collect(const char* data, size_t length, void* user) {
    Seen& s = *static_cast<Seen*>(user);
    s.text.append(data, length);
    s.largest = length > s.largest ? length : s.largest;
    ++s.chunks;
}

TEST(HostProcessOutput, BothStreamsArriveInChunksAndTheExitCodeIsKept) {
    HostProcessRequest r;
    // The echoes give 8 bytes and the head and tr pipe 2000 more. At 100 bytes a chunk, 2008 bytes
    // need at least 21 calls, so the floor of 20 holds however the reads split.
    r.argv = {"/bin/sh", "-c", "echo out; echo err >&2; head -c 2000 /dev/zero | tr '\\0' x; exit 5"};
    Seen seen;
    int code = -1;
    ASSERT_TRUE(host_process_run_output(r, 100, collect, &seen, code));
    EXPECT_EQ(code, 5);
    EXPECT_EQ(seen.text, "out\nerr\n" + std::string(2000, 'x'));
    EXPECT_LE(seen.largest, 100u);
    EXPECT_GE(seen.chunks, 20u);
}

TEST(HostProcessOutput, BelowNormalChildrenRunAtNicenessTenOrMore) {
    HostProcessRequest r;
    // Field 19 of the stat line is the niceness, and $$ is the shell's own pid.
    r.argv = {"/bin/sh", "-c", "cut -d' ' -f19 /proc/$$/stat"};
    for (bool low : {false, true}) {
        SCOPED_TRACE(low);
        r.below_normal = low;
        Seen seen;
        int code = -1;
        ASSERT_TRUE(host_process_run_output(r, 511, collect, &seen, code));
        EXPECT_EQ(code, 0);
        const int nice = std::atoi(seen.text.c_str());
        // Against this process's own niceness: the suite may run under nice.
        errno = 0;
        // getpriority can return -1 as a real niceness, so errno, cleared beforehand, is what
        // tells a failure.
        const int ours = ::getpriority(PRIO_PROCESS, 0);
        ASSERT_EQ(errno, 0);
        if (low) {
            // A niceness already above 10 is kept: 0 here gives 10 in the child, 15 stays 15.
            EXPECT_EQ(nice, ours > 10 ? ours : 10) << seen.text;
        } else {
            EXPECT_EQ(nice, ours) << seen.text;
        }
    }
    // The quiet form still runs below normal priority.
    r.quiet = true;
    int code = -1;
    HostProcessRequest exit_only = r;
    exit_only.argv = {"/bin/sh", "-c", "[ $(cut -d' ' -f19 /proc/$$/stat) -ge 10 ]"};
    ASSERT_TRUE(host_process_run(exit_only, code));
    EXPECT_EQ(code, 0);
}

TEST(HostProcessOutput, AProgramThatCannotStartIsReported) {
    HostProcessRequest r;
    r.argv = {"/nonexistent/kelvane-program"};
    Seen seen;
    // A value no run here produces, so a failed start that touched the code would show.
    int code = 42;
    EXPECT_FALSE(host_process_run_output(r, 64, collect, &seen, code));
    EXPECT_EQ(code, 42);
    r.below_normal = true;
    EXPECT_FALSE(host_process_run_output(r, 64, collect, &seen, code));
    const std::string plain = kelvane_test::test_out_dir() + "/plain.txt";
    std::ofstream(plain) << "not a program\n";
    r.argv = {plain};  // a file without the execute bit
    EXPECT_FALSE(host_process_run_output(r, 64, collect, &seen, code));
    r.argv.clear();
    EXPECT_FALSE(host_process_run_output(r, 64, collect, &seen, code));
    EXPECT_EQ(code, 42);
}

}  // namespace
