// Render transactions run through the recording stand-in of the renderer's
// side: admission, the checkpointed callback, guest code cut short by the
// watchdog or a device read, faults and statistics.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/cpu/cpu_record.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/memory/mod_memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/gpu/pass/render_pass.h"
#include "runtime/gpu/pass/render_pass_checkpoint.h"
#include "runtime/gpu/pass/render_pass_internal.h"
#include "runtime/host/env.h"
#include "tests/runtime/core/memory/bus_fixture.h"
#include "tests/support/guest_exe.h"
#include "tests/support/power_on.h"
#include "tests/support/render_pass_fake.h"

using namespace kelvane_test;

namespace {

// Guest address the test program is copied to. Its routines start 0x100 bytes apart, a spacing
// stop_of also uses as its search limit.
constexpr uint32_t k_load = 0x80010000u;
constexpr uint32_t k_stores = k_load + 0x000;       // RAM and scratchpad stores
constexpr uint32_t k_device_read = k_load + 0x100;  // reads the CD-ROM status register
constexpr uint32_t k_forever = k_load + 0x200;      // never reaches its stop
constexpr uint32_t k_reads = k_load + 0x300;        // reads RAM and I_STAT only

class RenderTransaction : public BusTest {
protected:
    void SetUp() override {
        power_on_all();
        BusTest::SetUp();
        fake_ = &fake_pass_gl_install();
        psx_cpu_state_construct(&cpu_);
        // Register 29 is the guest stack pointer; this puts it 0x100 bytes below the end of 2 MiB
        // RAM, far from the routines at 0x80010000.
        cpu_.gpr[29] = 0x801FFF00u;
        // Comes last, because it copies into the RAM that BusTest::SetUp prepares.
        load_callbacks();
    }
    void TearDown() override {
        fake_pass_gl_remove();
        // Environment variables and the journal limit outlive the fixture, so a value left here
        // would alter the transactions of later tests.
        unsetenv("PSX_RENDER_PASS_WATCHDOG");
        unsetenv("PSX_RENDER_PASS_VERIFY");
        render_pass_mod_journal_limit_for_test(0);
        power_on_all();
        BusTest::TearDown();
    }

    // The state hash takes in the DMA snapshot once the checkpoint's buffer
    // exists; a first transaction makes it exist, as in a running session.
    void warm_up() {
        const RenderPassRequest r = request();
        ASSERT_EQ(psx_mod_render_pass(&cpu_, &r, [](CPUState*, void*, uint32_t) { return 1; }, nullptr), 1);
        // Drops the counters and calls of the warm-up pass, so a test can expect exact numbers
        // such as one pass and one pass_end.
        render_pass_reset_session();
        fake_->calls.clear();
    }

    void load_callbacks() {
        const std::vector<uint8_t> exe = read_file_bytes(guest_exe_path("render_pass_callback"));
        // Checked before the copy: the length below is unsigned, and a file shorter than its
        // 2048-byte header would make size - 2048 wrap to a huge count.
        ASSERT_GT(exe.size(), 2048u);
        // The header is skipped, and the mask turns 0x80010000 into RAM offset 0x10000.
        std::memcpy(memory_get_ram_ptr() + (k_load & 0x1FFFFF), exe.data() + 2048, exe.size() - 2048);
    }

    // The branch-to-self that ends the routine starting at start.
    uint32_t stop_of(uint32_t start) {
        // 0x1000FFFF is a branch comparing register 0 with itself, with an offset of -1
        // instruction counted from the next one, so it lands on itself. Stopping after 0x100 bytes
        // keeps the search from finding the end of the following routine.
        for (uint32_t a = start; a < start + 0x100; a += 4)
            if (ram_word(a & 0x1FFFFF) == 0x1000FFFFu) return a;
        // Marks the test as failed but lets it run on; the address returned then is a mere
        // placeholder.
        ADD_FAILURE() << "no stop after " << std::hex << start;
        return start + 4;
    }

    // A request that is accepted as it stands: struct_size is the full 16 bytes and the alpha of
    // 0x8000 is half of 65536. The rectangle at 16,8 of 64x32 reappears in the recorded pass_begin
    // text.
    static RenderPassRequest request(uint32_t alpha = 0x8000, uint16_t w = 64, uint16_t h = 32) {
        RenderPassRequest r{};
        r.struct_size = sizeof r;
        r.alpha_q16 = alpha;
        r.x = 16;
        r.y = 8;
        r.w = w;
        r.h = h;
        return r;
    }

    RenderPassStats stats() {
        RenderPassStats s{};
        render_pass_get_stats(&s);
        return s;
    }

    // The reset has to follow the change, so that the runtime looks the variable up again instead
    // of using a value it read earlier.
    static void set_env(const char* name, const char* value) {
        setenv(name, value, 1);
        env_reset_for_test();
    }

    CPUState cpu_{};
    FakePassGl* fake_ = nullptr;
};

// What a callback did, for the test to look at afterwards.
struct Probe {
    RenderTransaction* test;
    uint32_t start = 0, stop = 0;
    // -1 means the callback did not get this far, which 0 could not show, since 0 is a possible
    // answer of the calls stored here.
    int span_ok = -1;
    int after_span = 0;
    int result = 1;
    // The RAM word at offset 0x20000 as seen inside the callback; after the pass the rollback has
    // already undone it.
    uint32_t seen_ram = 0;
    int32_t inner_status = -1;
    int inner_result = -1;
};

// Runs the guest routine named by the Probe. When a device read or the watchdog ends the span,
// control does not come back here: after_span stays 0 and the result is not used. The tests rely
// on that to tell an aborted callback from one that finished.
int run_span_cb(CPUState* cpu, void* user, uint32_t) {
    Probe* p = static_cast<Probe*>(user);
    p->span_ok = psx_mod_run_guest_span(cpu, p->start, p->stop);
    p->after_span = 1;
    std::memcpy(&p->seen_ram, memory_get_ram_ptr() + 0x20000, 4);
    return p->result;
}

TEST_F(RenderTransaction, ArgumentTable) {
    // alpha_q16 is accepted from 1 to 65535, so both 0 and 65536 are refused. The recorded fields
    // are what last_failure must show: with a struct_size of 15 the rest of the request is not
    // taken over, so alpha, width and x are reported as 0.
    struct Case {
        const char* what;
        uint32_t struct_size, alpha;
        uint16_t w, h;
        bool accepted;
        uint32_t recorded_alpha;
        uint16_t recorded_w;
    } cases[] = {
        {"alpha 0", 16, 0, 64, 32, false, 0, 64},
        {"alpha 65536", 16, 65536, 64, 32, false, 65536, 64},
        {"width 0", 16, 0x8000, 0, 32, false, 0x8000, 0},
        {"height 0", 16, 0x8000, 64, 0, false, 0x8000, 64},
        {"struct_size 15", 15, 0x8000, 64, 32, false, 0, 0},
        {"alpha 1", 16, 1, 64, 32, true, 1, 64},
        {"alpha 65535", 16, 65535, 64, 32, true, 65535, 64},
    };
    auto draw = [](CPUState*, void*, uint32_t) { return 1; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Resets the counters for the row, so one attempt is expected and a refused request
        // carries attempt number 1.
        render_pass_reset_session();
        fake_->calls.clear();
        RenderPassRequest r = request(c.alpha, c.w, c.h);
        // Only the declared size changes; the structure behind it stays complete.
        r.struct_size = c.struct_size;
        const uint32_t before = ram_word(0x20000);
        EXPECT_EQ(psx_mod_render_pass(&cpu_, &r, draw, nullptr), c.accepted ? 1 : 0);
        const RenderPassStats s = stats();
        EXPECT_EQ(s.pass_attempts, 1u);
        EXPECT_EQ(s.argument_refused, c.accepted ? 0u : 1u);
        EXPECT_EQ(s.passes, c.accepted ? 1u : 0u);
        EXPECT_EQ(ram_word(0x20000), before);
        // An accepted request leaves no failure to look at, and the renderer has been called.
        if (c.accepted) continue;
        // The message is evaluated only when the check fails, so calls[0] is not read from an
        // empty list.
        EXPECT_TRUE(fake_->calls.empty()) << "the renderer was asked: " << fake_->calls[0];
        EXPECT_STREQ(s.last_failure.reason, "arguments");
        EXPECT_EQ(s.last_failure.struct_size, c.struct_size);
        EXPECT_EQ(s.last_failure.alpha_q16, c.recorded_alpha);
        EXPECT_EQ(s.last_failure.w, c.recorded_w);
        EXPECT_EQ(s.last_failure.x, c.struct_size >= 16 ? 16 : 0);
        EXPECT_EQ(s.last_failure.attempt, 1u);
    }
    // Missing pieces are refused the same way.
    render_pass_reset_session();
    const RenderPassRequest r = request();
    // One argument is null at a time while the others are valid, so the three refusals counted
    // below have three separate causes.
    EXPECT_EQ(psx_mod_render_pass(nullptr, &r, draw, nullptr), 0);
    EXPECT_EQ(psx_mod_render_pass(&cpu_, nullptr, draw, nullptr), 0);
    EXPECT_EQ(psx_mod_render_pass(&cpu_, &r, nullptr, nullptr), 0);
    EXPECT_EQ(stats().argument_refused, 3u);
}

TEST_F(RenderTransaction, DiscardedCallbackRestoresTheMachineWithoutAFault) {
    // Changes a RAM word, a general register and hi, three places the checkpoint has to bring
    // back. It also checks that the request's alpha arrives unchanged.
    auto draw = [](CPUState* cpu, void*, uint32_t alpha) {
        EXPECT_EQ(alpha, 0x4000u);
        psx_write_word(0x80020000u, 0xDEADBEEFu);
        cpu->gpr[8] = 0x12345678u;
        cpu->hi = 99;
        // Returning 0 is the callback's way to give up the pass. It counts as discarded and not as
        // aborted, so it does not lead toward the disabling of passes.
        return 0;
    };
    set_ram_word(0x20000, 0x01020304u);
    cpu_.gpr[8] = 7;
    const uint64_t cycles = psx_get_cycle_count();
    const RenderPassRequest r = request(0x4000);
    EXPECT_EQ(psx_mod_render_pass(&cpu_, &r, draw, nullptr), 0);
    EXPECT_EQ(ram_word(0x20000), 0x01020304u);
    EXPECT_EQ(cpu_.gpr[8], 7u);
    EXPECT_EQ(cpu_.hi, 0u);
    EXPECT_EQ(psx_get_cycle_count(), cycles);
    EXPECT_EQ(g_psx_render_pass_active, 0);
    const RenderPassStats s = stats();
    EXPECT_EQ(s.discarded, 1u);
    EXPECT_EQ(s.aborted, 0u);
    EXPECT_EQ(s.passes, 0u);
    // The renderer is still told to end the pass it began, with alpha 0 and no commit.
    EXPECT_EQ(fake_pass_gl_calls("pass_end"), std::vector<std::string>{"pass_end alpha=0 commit=0"});
    EXPECT_EQ(fake_pass_gl_calls("pass_begin"), std::vector<std::string>{"pass_begin 16,8 64x32 open=0 reuse=0"});
}

TEST_F(RenderTransaction, NestedPassIsBusy) {
    Probe p{this};
    auto draw = [](CPUState* cpu, void* user, uint32_t) {
        Probe* pr = static_cast<Probe*>(user);
        // The status already says busy before the inner attempt is made, so a callback can ask
        // without causing a failure entry.
        pr->inner_status = psx_mod_render_pass_status();
        const RenderPassRequest inner = request();
        pr->inner_result = psx_mod_render_pass(cpu, &inner, [](CPUState*, void*, uint32_t) { return 1; }, nullptr);
        return 1;
    };
    const RenderPassRequest r = request();
    EXPECT_EQ(psx_mod_render_pass(&cpu_, &r, draw, &p), 1);
    EXPECT_EQ(p.inner_status, RENDER_PASS_BUSY);
    EXPECT_EQ(p.inner_result, 0);
    const RenderPassStats s = stats();
    // The inner refusal stays in last_failure although the outer pass went on to succeed: a
    // successful pass does not erase an earlier failure.
    EXPECT_EQ(s.status_refused, 1u);
    EXPECT_EQ(s.last_failure.status, uint32_t(RENDER_PASS_BUSY));
    EXPECT_STREQ(s.last_failure.reason, "status");
    EXPECT_EQ(s.passes, 1u);
    EXPECT_EQ(psx_mod_render_pass_status(), RENDER_PASS_AVAILABLE);
}

// Guest stores into RAM and the scratchpad reach them during the pass and are
// gone afterwards: the state hash and the cycle count come back unchanged.
TEST_F(RenderTransaction, GuestStoresAreUndoneExactly) {
    // Turns on the transaction's own comparison, counted in verify_checks and verify_mismatch,
    // beside the hashes this test takes itself.
    set_env("PSX_RENDER_PASS_VERIFY", "1");
    // Nonzero bytes, so the comparison after the pass cannot succeed on a scratchpad that was
    // merely cleared.
    std::memcpy(memory_get_scratchpad_ptr() + 0x100, "\x01\x02\x03\x04", 4);
    warm_up();
    const uint64_t h0 = state_hash(&cpu_);
    const uint64_t cycles = psx_get_cycle_count();
    Probe p{this, k_stores, stop_of(k_stores)};
    const RenderPassRequest r = request();
    EXPECT_EQ(psx_mod_render_pass(&cpu_, &r, run_span_cb, &p), 1);
    EXPECT_EQ(p.span_ok, 1);
    // Without this check the unchanged hash could also mean that the guest code stored nothing.
    EXPECT_EQ(p.seen_ram, 0x600DF00Du) << "the store reached RAM inside the pass";
    EXPECT_EQ(state_hash(&cpu_), h0);
    EXPECT_EQ(psx_get_cycle_count(), cycles);
    EXPECT_EQ(std::memcmp(memory_get_scratchpad_ptr() + 0x100, "\x01\x02\x03\x04", 4), 0);
    const RenderPassStats s = stats();
    EXPECT_EQ(s.spans, 1u);
    EXPECT_EQ(s.verify_checks, 1u);
    EXPECT_EQ(s.verify_mismatch, 0u);
    // The cycles the guest code used are reported here even though the cycle counter itself has
    // been put back.
    EXPECT_GT(s.guest_cycles_last, 0u);
    EXPECT_EQ(s.passes, 1u);
    EXPECT_EQ(fake_pass_gl_calls("pass_end"), std::vector<std::string>{"pass_end alpha=32768 commit=1"});

    // Nothing ran since: the next pass may reuse the renderer's backups.
    Probe q{this, k_reads, stop_of(k_reads)};
    EXPECT_EQ(psx_mod_render_pass(&cpu_, &r, run_span_cb, &q), 1);
    // The list now holds two pass_begin calls, the second with reuse=1 because the first pass left
    // the machine as it found it.
    EXPECT_EQ(fake_pass_gl_calls("pass_begin").back(), "pass_begin 16,8 64x32 open=0 reuse=1");
    EXPECT_EQ(stats().verify_mismatch, 0u);
}

TEST_F(RenderTransaction, DeviceReadEndsTheCallback) {
    set_env("PSX_RENDER_PASS_VERIFY", "1");
    warm_up();
    const uint64_t h0 = state_hash(&cpu_);
    Probe p{this, k_device_read, stop_of(k_device_read)};
    const RenderPassRequest r = request();
    // The messages on stderr are part of what is tested, and capturing them also keeps the
    // expected fault out of the test output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_mod_render_pass(&cpu_, &r, run_span_cb, &p), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(p.after_span, 0) << "the callback went on after the read";
    EXPECT_EQ(state_hash(&cpu_), h0);
    // Starting at 1 shows that the zeros come from the runtime: the span that was open when the
    // callback was cut short has been closed.
    uint32_t lo = 1, hi = 1;
    dirty_ram_span_get(&lo, &hi);
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(hi, 0u);
    const RenderPassStats s = stats();
    EXPECT_EQ(s.device_reads, 1u);
    EXPECT_EQ(s.last_device_read, 0x1F801800u);
    EXPECT_EQ(s.last_device_read_width, 1u);
    EXPECT_STREQ(s.last_failure.reason, "device_read");
    EXPECT_EQ(s.aborted, 1u);
    EXPECT_EQ(s.verify_mismatch, 0u);
    // The abort skipped the normal exit of the guest span, so the restore had to repair one
    // nesting level, and the detail text names it.
    EXPECT_EQ(s.nesting_repairs, 1u);
    EXPECT_NE(std::string(s.last_abort_detail).find("guest span"), std::string::npos) << s.last_abort_detail;
    // The text is matched up to pc= only, so the check does not depend on where in the routine the
    // read sits.
    EXPECT_NE(err.find("kelvane: render pass device read=0x1F801800 pc="), std::string::npos) << err;
    EXPECT_NE(err.find("kelvane: render pass rolled back (read from an uncheckpointed device; restored skipped "
                       "exits: "),
              std::string::npos)
        << err;
    EXPECT_EQ(fake_pass_gl_calls("pass_end"), std::vector<std::string>{"pass_end alpha=0 commit=0"});

    // I_STAT reads pass the gate; with no pass active nothing is refused.
    Probe q{this, k_reads, stop_of(k_reads)};
    // Uses the same session after the abort: a single fault leaves passes available.
    EXPECT_EQ(psx_mod_render_pass(&cpu_, &r, run_span_cb, &q), 1);
    EXPECT_EQ(render_pass_mmio_read_allowed(0x1F801800u, 1), 1);
}

TEST_F(RenderTransaction, WatchdogTable) {
    // The variable can only lower the limit. Values from 1000 to 7999999 are taken and announced,
    // while 999 and 8000000 leave the default of 8000000 without a message.
    struct Case {
        const char* value;
        uint64_t limit;
        bool announced;
    } cases[] = {
        {nullptr, 8000000, false}, {"999", 8000000, false},    {"8000000", 8000000, false},
        {"5000", 5000, true},      {"7999999", 7999999, true}, {"1000", 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value) set_env("PSX_RENDER_PASS_WATCHDOG", c.value);
        else {
            unsetenv("PSX_RENDER_PASS_WATCHDOG");
            env_reset_for_test();
        }
        // Makes the runtime determine the limit anew for this row; otherwise the value found for
        // the row before would remain.
        render_pass_power_on_reset();
        testing::internal::CaptureStderr();
        EXPECT_EQ(watchdog_cycles(), c.limit);
        // The second call must return the same limit silently, since the captured text is expected
        // to hold the announcement once.
        EXPECT_EQ(watchdog_cycles(), c.limit);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.announced ? "kelvane: render pass watchdog lowered to " + std::to_string(c.limit) +
                                         " guest cycles (PSX_RENDER_PASS_WATCHDOG)\n"
                                   : "");
    }
}

TEST_F(RenderTransaction, WatchdogEndsAGuestLoop) {
    set_env("PSX_RENDER_PASS_WATCHDOG", "5000");
    set_env("PSX_RENDER_PASS_VERIFY", "1");
    warm_up();
    const uint64_t h0 = state_hash(&cpu_);
    const uint64_t cycles = psx_get_cycle_count();
    // This routine does not reach its stop address, so nothing but the watchdog can end the span.
    Probe p{this, k_forever, stop_of(k_forever)};
    const RenderPassRequest r = request();
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_mod_render_pass(&cpu_, &r, run_span_cb, &p), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(p.after_span, 0);
    EXPECT_EQ(state_hash(&cpu_), h0);
    // The cycles spent in the loop are taken back with the rest of the machine; guest_cycles_last
    // still tells how many there were.
    EXPECT_EQ(psx_get_cycle_count(), cycles);
    const RenderPassStats s = stats();
    EXPECT_EQ(s.watchdog, 1u);
    EXPECT_EQ(s.aborted, 1u);
    // The flag must be down again after the abort, or it could cut short the next pass.
    EXPECT_EQ(s.watchdog_flag, 0);
    EXPECT_GT(s.guest_cycles_last, 5000u);
    // The count may overshoot the limit, because the loop is not stopped at the exact cycle. The
    // test accepts less than 5000 + 32768 = 37768.
    EXPECT_LT(s.guest_cycles_last, 5000u + 2 * 16384u);
    // The prefix 0x8001 places the reported pc in the loaded test program without fixing the exact
    // instruction.
    EXPECT_NE(err.find("kelvane: render pass watchdog pc=0x8001"), std::string::npos) << err;
    EXPECT_NE(err.find("kelvane: render pass rolled back (guest-cycle watchdog"), std::string::npos) << err;
}

// Reads the device from host code, without a guest span around it. The read itself ends the
// callback, so the lines after it run only if the abort did not happen.
int read_cdrom_cb(CPUState*, void*, uint32_t) {
    psx_read_byte(0x1F801800u);
    ADD_FAILURE() << "the read returned to the callback";
    return 1;
}

// Stores into three arena pages 0x1000 bytes apart, while the tests limit the journal to two. It
// returns 1 all the same, so the transaction has to notice the failed journal by itself and
// override the callback's answer.
int journal_overflow_cb(CPUState*, void*, uint32_t) {
    psx_write_word(0x9F000000u, 1);
    psx_write_word(0x9F001000u, 2);
    psx_write_word(0x9F002000u, 3);  // a third page: the journal cannot take it
    return 1;
}

// Refused device reads add up to the eighth fault; a failed arena journal is a
// fault of its own that does not count toward it.
TEST_F(RenderTransaction, EighthFaultDisablesUntilTheSessionReset) {
    // 0x3000 bytes are three pages, one for each store of journal_overflow_cb and one more than
    // the limit set next.
    ASSERT_NE(psx_mod_memory_alloc(0x3000, 4), 0u);
    render_pass_mod_journal_limit_for_test(2);
    const RenderPassRequest r = request();
    testing::internal::CaptureStderr();
    // Seven counted faults, one short of the eight that disable passes.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(psx_mod_render_pass(&cpu_, &r, read_cdrom_cb, nullptr), 0);
    // The eighth abort, but a journal fault. Passes stay available afterwards, which shows that
    // the limit is not applied to the aborted total.
    EXPECT_EQ(psx_mod_render_pass(&cpu_, &r, journal_overflow_cb, nullptr), 0);
    EXPECT_EQ(psx_read_word(0x9F000000u), 0u) << "the arena page came back";
    RenderPassStats s = stats();
    EXPECT_EQ(s.aborted, 8u);
    EXPECT_EQ(s.disabled, 0);
    EXPECT_EQ(psx_mod_render_pass_status(), RENDER_PASS_AVAILABLE);
    // The eighth refused device read and the ninth abort: this is the one that disables passes.
    EXPECT_EQ(psx_mod_render_pass(&cpu_, &r, read_cdrom_cb, nullptr), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    s = stats();
    EXPECT_EQ(s.device_reads, 8u);
    EXPECT_EQ(s.aborted, 9u);
    EXPECT_EQ(s.disabled, 1);
    EXPECT_NE(err.find("kelvane: render passes disabled for this session after 8 faults\n"), std::string::npos);
    EXPECT_EQ(err.find("mod arena journal full"), std::string::npos) << "only the first 4 faults are written";

    // Asks twice, because neither the status query nor a refused attempt may lift the disabled
    // state.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(psx_mod_render_pass_status(), RENDER_PASS_DISABLED);
        EXPECT_EQ(psx_mod_render_pass(&cpu_, &r, [](CPUState*, void*, uint32_t) { return 1; }, nullptr), 0);
        EXPECT_EQ(stats().last_failure.status, uint32_t(RENDER_PASS_DISABLED));
    }
    // After the reset passes are available again, and the last line runs one to prove it.
    render_pass_reset_session();
    EXPECT_EQ(psx_mod_render_pass_status(), RENDER_PASS_AVAILABLE);
    EXPECT_EQ(psx_mod_render_pass(&cpu_, &r, [](CPUState*, void*, uint32_t) { return 1; }, nullptr), 1);
}

TEST_F(RenderTransaction, FailedArenaJournalDiscardsThePass) {
    ASSERT_NE(psx_mod_memory_alloc(0x3000, 4), 0u);
    // Gives the second page a value of its own, so bringing it back to 0x5555 differs from
    // clearing it. The callback overwrites it with 2.
    psx_write_word(0x9F001000u, 0x5555u);
    render_pass_mod_journal_limit_for_test(2);
    const RenderPassRequest r = request();
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_mod_render_pass(&cpu_, &r, journal_overflow_cb, nullptr), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(psx_read_word(0x9F001000u), 0x5555u);
    // The third page could not be journaled, yet the callback's 3 must not remain there.
    EXPECT_EQ(psx_read_word(0x9F002000u), 0u);
    // The mark of the failed journal has to go with the pass, or the next one would start out as
    // failed.
    EXPECT_EQ(render_pass_journal_failed(), 0);
    const RenderPassStats s = stats();
    EXPECT_EQ(s.passes, 0u);
    EXPECT_EQ(s.aborted, 1u);
    EXPECT_EQ(s.discarded, 0u);
    // The sum is 0 only if none of the three counters moved: a journal fault shows in aborted and
    // in the message, not under another cause.
    EXPECT_EQ(s.vram_leaks + s.watchdog + s.device_reads, 0u);
    EXPECT_NE(err.find("kelvane: render pass rolled back (mod arena journal full)\n"), std::string::npos) << err;
    EXPECT_EQ(fake_pass_gl_calls("pass_end"), std::vector<std::string>{"pass_end alpha=0 commit=0"});
}

TEST_F(RenderTransaction, RendererRefusalsAndLeaks) {
    const RenderPassRequest r = request();
    auto draw = [](CPUState*, void*, uint32_t) { return 1; };
    fake_->begin_ok = 0;
    fake_->begin_reason = "pass_target";
    fake_->begin_status = 2;
    EXPECT_EQ(psx_mod_render_pass(&cpu_, &r, draw, nullptr), 0);
    EXPECT_STREQ(stats().last_failure.reason, "pass_target");
    EXPECT_EQ(stats().last_failure.status, 2u);
    // A refusal without a reason is reported as gl_begin, so the failure text is not left null.
    fake_->begin_reason = nullptr;
    EXPECT_EQ(psx_mod_render_pass(&cpu_, &r, draw, nullptr), 0);
    EXPECT_STREQ(stats().last_failure.reason, "gl_begin");
    EXPECT_EQ(stats().begin_refused, 2u);

    fake_->begin_ok = 1;
    // The renderer has already begun the pass when the checkpoint fails, which is why a pass_end
    // without commit is expected even though the callback did not run.
    checkpoint_fail_allocation_for_test(1, 0);
    fake_->calls.clear();
    EXPECT_EQ(psx_mod_render_pass(&cpu_, &r, draw, nullptr), 0);
    EXPECT_STREQ(stats().last_failure.reason, "checkpoint_ram");
    EXPECT_EQ(stats().checkpoint_refused, 1u);
    EXPECT_EQ(fake_pass_gl_calls("pass_end"), std::vector<std::string>{"pass_end alpha=0 commit=0"});

    // A write outside the rectangle: not committed, counted, a fault.
    auto leaking = [](CPUState*, void*, uint32_t) {
        fake_pass_gl().leaks += 3;
        return 1;
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_mod_render_pass(&cpu_, &r, leaking, nullptr), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    // The three leaks are counted one by one but make a single aborted pass.
    EXPECT_EQ(stats().vram_leaks, 3u);
    EXPECT_EQ(stats().aborted, 1u);
    EXPECT_EQ(err, "kelvane: render pass rolled back (VRAM write outside the pass rect)\n");

    // Without the recording stand-in the renderer has no pipeline; local views
    // need a netplay session.
    fake_pass_gl_remove();
    // The two queries answer differently: a pass lacks its pipeline, while a local view is
    // excluded.
    EXPECT_EQ(psx_mod_render_pass_status(), RENDER_PASS_NO_PIPELINE);
    EXPECT_EQ(psx_mod_render_local_view_status(), RENDER_PASS_EXCLUDED);
    EXPECT_EQ(psx_mod_render_pass(&cpu_, &r, draw, nullptr), 0);
    EXPECT_EQ(stats().last_failure.status, uint32_t(RENDER_PASS_NO_PIPELINE));
}

TEST_F(RenderTransaction, ViewAndPoseOnlyInsideAPass) {
    GteRenderPose before{};
    gte_render_pose_get(&before);
    GteRenderPose pose{};
    // enabled carries the size of the structure, not a plain 1.
    pose.enabled = sizeof(GteRenderPose);
    // 4096 stands for 1.0 in the GTE's fixed-point matrices, so these three entries form the
    // identity.
    pose.m[0] = pose.m[4] = pose.m[8] = 4096;
    pose.view[2] = 200;
    // No pass is active yet, so even a valid pose and a valid offset are refused.
    EXPECT_EQ(psx_mod_render_view(&pose), 0);
    EXPECT_EQ(psx_mod_render_view_offset(1, 2, 3), 0);
    // Collects the answers inside the callback, so they can be compared as one list after the
    // pass.
    struct Probe2 {
        GteRenderPose pose;
        std::vector<int> answers;
        int32_t view[3];
    } p{pose, {}, {}};
    auto draw = [](CPUState*, void* user, uint32_t) {
        Probe2* q = static_cast<Probe2*>(user);
        GteRenderPose bad = q->pose;
        // A matrix entry just above 4096 is refused. The other bad poses also start from a fresh
        // copy of the good one, so they do not inherit this error.
        bad.m[3] = 4097;
        q->answers.push_back(psx_mod_render_view(&bad));
        bad = q->pose;
        // With projective set, a horizontal scale of 0 is refused even though the vertical one is
        // 5.
        bad.projective = 1;
        bad.x_scale = 0;
        bad.y_scale = 5;
        q->answers.push_back(psx_mod_render_view(&bad));
        bad = q->pose;
        bad.matrix_mode = 1;
        bad.camera[0] = 1.5;
        q->answers.push_back(psx_mod_render_view(&bad));
        // Accepted after three refusals, so a bad pose does not block a later good one.
        q->answers.push_back(psx_mod_render_view(&q->pose));
        q->answers.push_back(psx_mod_render_view_offset(-5, 6, 7));
        // Read while the pass still runs, because the rollback takes the view back. The third
        // value is the 7 of the offset, not 207 with the pose's 200 added.
        gte_render_view_get(q->view);
        return 1;
    };
    const RenderPassRequest r = request();
    EXPECT_EQ(psx_mod_render_pass(&cpu_, &r, draw, &p), 1);
    EXPECT_EQ(p.answers, (std::vector<int>{0, 0, 0, 1, 1}));
    EXPECT_EQ(p.view[0], -5);
    EXPECT_EQ(p.view[2], 7);
    GteRenderPose after{};
    gte_render_pose_get(&after);
    EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0) << "the pose came back with the checkpoint";
}

// The second eye of a pair reuses the first eye's checkpoint (only the GPU
// registers are saved), and the restore stays exact either way.
TEST_F(RenderTransaction, SecondEyeReusesTheCheckpoint) {
    // By default the first eye saves and the second reuses, giving 1 and 1. With
    // PSX_STEREO_BASELINE at 0 both eyes save, giving 2 and 0.
    struct Case {
        const char* baseline;
        uint64_t saves, reuses;
    } cases[] = {{nullptr, 1, 1}, {"0", 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baseline ? c.baseline : "unset");
        set_env("PSX_RENDER_PASS_VERIFY", "1");
        if (c.baseline) set_env("PSX_STEREO_BASELINE", c.baseline);
        warm_up();
        const uint64_t h0 = state_hash(&cpu_);
        // An alpha of 0 works here because render_transaction is called directly;
        // psx_mod_render_pass would refuse it as an argument error.
        const RenderPassRequest r = request(0);
        // Eye 0 has to run first, since its checkpoint is the one eye 1 may reuse.
        for (int32_t eye : {0, 1}) {
            Probe p{this, k_stores, stop_of(k_stores)};
            EXPECT_EQ(render_transaction(&cpu_, &r, run_span_cb, &p, eye), 1);
            EXPECT_EQ(p.span_ok, 1);
        }
        EXPECT_EQ(state_hash(&cpu_), h0);
        RenderStereoStats st{};
        render_stereo_get_stats(&st);
        EXPECT_EQ(st.checkpoint_saves, c.saves);
        EXPECT_EQ(st.checkpoint_reuses, c.reuses);
        // Both eyes must have seen the machine as it was before the pair, so the stores of the
        // first eye are gone before the second starts.
        EXPECT_EQ(st.eye_hashes[0], h0);
        EXPECT_EQ(st.eye_hashes[1], h0);
        // The same guest code from the same state takes the same number of cycles, with or without
        // reuse.
        EXPECT_EQ(st.eye_cycles[0], st.eye_cycles[1]);
        const RenderPassStats s = stats();
        EXPECT_EQ(s.passes, 2u);
        EXPECT_EQ(s.verify_mismatch, 0u);
        // A pass for an eye is closed with stereo_end instead of pass_end, once per eye and in
        // order.
        EXPECT_EQ(fake_pass_gl_calls("stereo_end"),
                  (std::vector<std::string>{"stereo_end eye=0 commit=1", "stereo_end eye=1 commit=1"}));
        // TearDown does not unset this variable, so it is removed here, before another row or test
        // can see it.
        unsetenv("PSX_STEREO_BASELINE");
        env_reset_for_test();
    }
}

TEST_F(RenderTransaction, SessionResetReachesTheRenderer) {
    render_pass_reset_session();
    // Exact list and order of the renderer calls a session reset makes; it also shows that the
    // setup left none in the record.
    EXPECT_EQ(fake_->calls, (std::vector<std::string>{"stereo_reset", "set_flip_shown 0"}));
}

TEST_F(RenderTransaction, TraceStagesOnlyForATracedEye) {
    // No eye is traced: nothing opens, and stage 29 is out of range anyway.
    psx_mod_frame_trace_stage_begin(3);
    EXPECT_EQ(g_render_pass.sub_open[3], 0);
    // Marks eye 0 as traced by hand, so stages can open without a stereo frame being run.
    g_render_pass.sub_eye = 0;
    psx_mod_frame_trace_stage_begin(29);
    psx_mod_frame_trace_stage_begin(28);
    // 28 is the highest stage number that opens, so this checks the upper end of the accepted
    // range.
    EXPECT_EQ(g_render_pass.sub_open[28], 1);
    psx_mod_frame_trace_stage_end(28);
    EXPECT_EQ(g_render_pass.sub_open[28], 0);
    render_pass_trace_stages_reset();
    // -1 means that no eye is traced. Left at 0, it would let stages open in whatever runs next.
    EXPECT_EQ(g_render_pass.sub_eye, -1);
}

}  // namespace
