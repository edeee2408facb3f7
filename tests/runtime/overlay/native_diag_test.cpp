// Native call diagnostics: the fingerprint file, the call ring, the hot
// table, the candidate and lazy-row dumps and the queries.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/runtime/overlay/dispatch_fixture.h"
#include "tests/support/json_check.h"

namespace dispatch_test {
namespace {

// Checks what the native dispatch code reports about itself: logged register fingerprints, recent
// calls, candidates, lazy rows, hot counts and counters. Most tests start the loader with a
// fixture shard, run the overlay through the interpreter, then compare a report with text or
// numbers taken from the live candidate and statistics. The shared helpers turn a dump or a
// written file into a string, so a test can compare it whole or count its keys. Loader and
// environment cache are global, so a switch must be set, and the cache reset, before the code that
// reads it runs.
class DiagTest : public DispatchTest {
protected:
    // The returned length must equal the length of the terminated text, so a dump that reports
    // what it wanted to write instead of what it wrote fails here. A smaller size forces
    // truncation; dumps that need an address come in through captureless lambdas, which convert to
    // this pointer type.
    static std::string text(size_t (*dump)(char*, size_t), size_t size = 1 << 16) {
        std::vector<char> buf(size);
        const size_t n = dump(buf.data(), buf.size());
        EXPECT_EQ(n, std::strlen(buf.data()));
        return std::string(buf.data(), n);
    }
    // A file that cannot be opened gives an empty string, so the failure shows up in the caller's
    // comparisons.
    static std::string read(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // A failed open hands null to the writer, which then returns 0xFFFFFFFF, so the caller's count
    // check fails. Closing flushes the records before the test reads them back.
    static uint32_t write_fp(const std::string& path) {
        std::FILE* f = std::fopen(path.c_str(), "w");
        const uint32_t n = overlay_loader_write_fp(f);
        if (f) std::fclose(f);
        return n;
    }
    static size_t count(const std::string& s, const std::string& what) {
        size_t n = 0;
        for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
        return n;
    }
    // Ten characters and the terminator fit the buffer; the digits are upper case because the
    // dumps are compared character by character.
    static std::string hex(uint32_t v) {
        char b[16];
        std::snprintf(b, sizeof b, "0x%08X", v);
        return b;
    }
};

TEST_F(DiagTest, FingerprintFileHoldsTheRecordsOldestFirst) {
    setenv("PSX_OVERLAY_FP_LOG", "1", 1);
    env_reset_for_test();
    EXPECT_EQ(overlay_fp_enabled(), 1);
    start_with("good");
    EXPECT_EQ(call(IMAGE_A, 5), shard_value(5));
    // The native run has already logged records, so the later counts and sequence numbers are
    // taken relative to this one.
    const uint64_t native_records = overlay_loader_fp_count();
    EXPECT_GE(native_records, 1u) << "the interpreter hook logs its native runs";
    OverlayRegsSnapshot snap;
    overlay_regs_snap(&snap, &cpu);
    for (uint32_t i = 0; i < 3; ++i) {
        // Only this register changes between the records, which gives each one a different
        // outgoing state against the same incoming snapshot.
        cpu.gpr[2] = i;
        const uint32_t out = overlay_fp_log(0x80110000u + 4 * i, &snap, &cpu, 0);
        EXPECT_EQ(out, overlay_regs_crc(&cpu));
    }
    const std::string path = kelvane_test::test_out_dir() + "/fp.json";
    EXPECT_EQ(write_fp(path), uint32_t(native_records + 3));
    const std::string file = read(path);
    fs::remove(path);
    EXPECT_TRUE(kelvane_test::json_well_formed(file)) << file.substr(0, 400);
    EXPECT_EQ(file.rfind("]\n"), file.size() - 2);
    EXPECT_EQ(count(file, "\"seq\":"), native_records + 3);
    EXPECT_EQ(file.find("[{\"seq\":0,"), 0u);
    // The records were logged with KSEG0 addresses and are written as physical ones: 0x80110008
    // becomes 0x00110008.
    EXPECT_LT(file.find("\"addr\":\"0x00110000\""), file.find("\"addr\":\"0x00110008\""));
    EXPECT_NE(file.find(",\n{\"seq\":1,"), std::string::npos);
    EXPECT_NE(file.find("\"native\":1,\"in_regs\":[\"0x00000000\","), std::string::npos);
    EXPECT_EQ(overlay_loader_write_fp(nullptr), 0xFFFFFFFFu);
}

TEST_F(DiagTest, FingerprintRingKeepsTheLast65536) {
    OverlayRegsSnapshot snap;
    overlay_regs_snap(&snap, &cpu);
    // 65540 records get the numbers 0 to 65539; the last four overwrite 0 to 3, so the file must
    // begin at 4.
    for (uint32_t i = 0; i < 65536 + 4; ++i) overlay_fp_log(i * 4, &snap, &cpu, 1);
    const std::string path = kelvane_test::test_out_dir() + "/fp.json";
    EXPECT_EQ(write_fp(path), 65536u);
    const std::string file = read(path);
    fs::remove(path);  // 64 MiB
    EXPECT_EQ(file.find("[{\"seq\":4,"), 0u);
    EXPECT_NE(file.find("{\"seq\":65539,"), std::string::npos);
}

TEST_F(DiagTest, NativeRingNewestFirst) {
    start_with("good");
    EXPECT_EQ(text(overlay_loader_dump_native_ring),
              "{\"native_exec\":1,\"calls_total\":0,\"would_run\":0,\"in_progress\":\"0x00000000\",\"recent\":[]}");
    call(IMAGE_A, 1);
    call(IMAGE_A, 2);
    // With native execution off the third call only raises would_run. It adds no ring record and
    // leaves calls_total at 2.
    overlay_loader_set_native_exec(0);
    call(IMAGE_A, 3);
    // Read after the calls, because the first dispatch is what loads the shard and creates the
    // candidate.
    const std::string crc = hex(cand().crc);
    const std::string want = "{\"native_exec\":0,\"calls_total\":2,\"would_run\":1,\"in_progress\":\"0x00000000\","
                             "\"recent\":[{\"addr\":\"0x00100000\",\"crc\":\"" + crc +
                             "\",\"frame\":0,\"seq\":2,\"returned\":1},{\"addr\":\"0x00100000\",\"crc\":\"" + crc +
                             "\",\"frame\":0,\"seq\":1,\"returned\":1}]}";
    EXPECT_EQ(text(overlay_loader_dump_native_ring), want);
    EXPECT_TRUE(kelvane_test::json_well_formed(want));
    // Room for the opening text and one record only: the list ends early and closes.
    const std::string cut = text(overlay_loader_dump_native_ring, 260);
    EXPECT_TRUE(kelvane_test::json_well_formed(cut)) << cut;
    // The full text is 229 characters, so the list stops while part of the 260 bytes is still
    // free: the dump keeps a margin for closing it.
    EXPECT_EQ(count(cut, "\"seq\":"), 1u) << cut;
    // One byte holds just the terminator, so the reported length is 0.
    EXPECT_EQ(text(overlay_loader_dump_native_ring, 1), "");
}

TEST_F(DiagTest, CandidateAndLazyRowDumps) {
    start_with("good");
    call(IMAGE_A, 1);
    const NativeCandidate& k = cand();
    const std::string crc = hex(k.crc);
    // No page was written since the call validated the candidate, so the recorded and the current
    // generation sums are the same number.
    const std::string gen = std::to_string(k.gen_sum);
    EXPECT_EQ(text(overlay_loader_dump_candidates),
              "[{\"addr\":\"0x00100000\",\"state\":0,\"nranges\":1,\"crc\":\"" + crc + "\",\"live\":\"" + crc +
                  "\",\"match\":1,\"val_gen\":" + gen + ",\"gen\":" + gen + ",\"dll\":0,\"diff_passes\":0}]");
    EXPECT_EQ(text([](char* b, size_t n) { return overlay_loader_dump_candidates_at(0x80100000u, b, n); }),
              "[{\"index\":0,\"addr\":\"0x00100000\",\"seg\":\"0x80000000\",\"state\":0,\"nranges\":1,\"crc\":\"" +
                  crc + "\",\"live\":\"" + crc + "\",\"match\":1,\"val_gen\":" + gen + ",\"gen\":" + gen +
                  ",\"dll\":0,\"diff_passes\":0,\"device_touch\":0}]");
    // The lookup wants the exact entry: four bytes further on is inside the function but lists
    // nothing.
    EXPECT_EQ(text([](char* b, size_t n) { return overlay_loader_dump_candidates_at(0x80100004u, b, n); }), "[]");
    EXPECT_EQ(text([](char* b, size_t n) { return overlay_loader_dump_lazy_at(0x80100000u, b, n); }),
              "{\"recovered_region\":\"0x00100000\",\"entries\":[{\"li\":0,\"ci\":0,\"region\":\"0x00100000\","
              "\"entry\":\"0x80100000\",\"file\":\"00100000_00000000.dll\",\"funcs\":1,\"indexed\":1,\"loaded\":1,"
              "\"crc\":\"" + crc + "\",\"live\":\"" + crc + "\",\"match\":1,\"contains\":1}]}");

    // Replaced in RAM, not dispatched since: match 0, the state still reads 0.
    place(IMAGE_B);
    // The dump hashes RAM itself, so it sees the new bytes at once, but it does not update the
    // candidate's state.
    const std::string dump = text(overlay_loader_dump_candidates);
    EXPECT_NE(dump.find("\"state\":0,"), std::string::npos);
    EXPECT_NE(dump.find("\"match\":0,"), std::string::npos);
    EXPECT_EQ(dump.find("\"live\":\"" + crc), std::string::npos);
    EXPECT_TRUE(kelvane_test::json_well_formed(dump));
    // Too small for a record: still a closed list.
    EXPECT_EQ(text(overlay_loader_dump_candidates, 100), "[]");
}

TEST_F(DiagTest, HotTableNamesTheMostCalledFunction) {
    start_with("good");
    call(IMAGE_A, 1);
    // Starts nonzero to show that the address is cleared even when there is nothing to report.
    uint32_t addr = 1;
    EXPECT_EQ(overlay_loader_take_hot_native(&addr), 0u) << "off without PSX_RUNTIME_PERF_DIAG";
    EXPECT_EQ(addr, 0u);
    // This must come before setenv, because it also unsets the switch. The shard files stay on
    // disk, so init alone is enough to find them again.
    forget();
    setenv("PSX_RUNTIME_PERF_DIAG", "1", 1);
    env_reset_for_test();
    init();
    for (uint32_t i = 0; i < 3; ++i) call(IMAGE_A, i);
    EXPECT_EQ(overlay_loader_take_hot_native(&addr), 3u);
    EXPECT_EQ(addr, 0x00100000u);
    EXPECT_EQ(overlay_loader_take_hot_native(&addr), 0u) << "each take zeroes the counts";
}

TEST_F(DiagTest, StatusAndCounterQueries) {
    start_with("good");
    call(IMAGE_A, 1);
    // Replacing the first overlay invalidates its candidate, which is why registered is 0 and the
    // invalidation count is 1 below.
    call(IMAGE_B, 1);
    // The starting values differ from the expected ones, so an output left unwritten is noticed.
    int active = 0, registered = -1, checked = 0, written = 0, found = -1;
    char dir[512], game[8];
    uint32_t list[4] = {}, last_crc = 1;
    overlay_loader_get_status(&active, &registered, &checked, dir, sizeof dir, game, sizeof game, list, 4, &written,
                              &last_crc, &found);
    EXPECT_EQ(active, 1);
    EXPECT_EQ(registered, 0);
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(std::string(dir), root.string());
    // Eight bytes hold seven characters and the terminator, so "SLES-12345" loses its last three.
    EXPECT_EQ(std::string(game), "SLES-12") << "cut to the buffer";
    EXPECT_EQ(written, 1);
    EXPECT_EQ(list[0], 0x00100000u);
    EXPECT_EQ(last_crc, overlay_loader_last_crc());
    // Each output is optional. Here the list is passed without the pointer for its count.
    overlay_loader_get_status(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, list, 4, nullptr, nullptr, nullptr);

    int dlls = 0, again = 0;
    uint64_t inval = 0, native = 0, interp = 0, stale = 0, reval = 9;
    uint32_t no_manifest = 9, wpc = 9, waddr = 9, wsize = 9;
    overlay_loader_get_counters(&dlls, &inval, &no_manifest, &native, &interp, &stale, &wpc, &waddr, &wsize, &again,
                                &reval);
    EXPECT_EQ(dlls, 1);
    EXPECT_EQ(again, 1);
    EXPECT_EQ(inval, 1u);
    EXPECT_EQ(no_manifest, 0u);
    EXPECT_EQ(native, 1u);
    EXPECT_EQ(interp, st().disp_interp);
    EXPECT_EQ(stale, st().stale_blocked);
    EXPECT_EQ(waddr, 0u);
    EXPECT_EQ(reval, 0u);
    overlay_loader_get_counters(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr);
    int reg = -1, cands = 0, dlls2 = 0;
    uint64_t selfmod = 9, rehashes = 0, misses = 0;
    // Different starting values, so the equality below cannot hold unless the query wrote at least
    // one of them.
    uint32_t crc1 = 0, crc2 = 1;
    overlay_loader_get_reload_debug(&reg, &selfmod, &cands, &dlls2, &crc1, &rehashes, &misses, &crc2);
    EXPECT_EQ(reg, 0);
    EXPECT_EQ(selfmod, 0u);
    EXPECT_EQ(cands, 1);
    EXPECT_EQ(dlls2, 1);
    EXPECT_EQ(crc1, crc2);
    EXPECT_EQ(rehashes, st().rehashes);
    EXPECT_EQ(misses, st().rehash_miss);
    uint64_t total = 0, max = 0, last = 0;
    overlay_loader_get_load_timing(&total, &max, &last);
    // The last load is part of both the total and the maximum; equality is allowed because a
    // single load makes all three the same.
    EXPECT_GE(total, last);
    EXPECT_GE(max, last);
    EXPECT_EQ(overlay_loader_gen_fastpath(), st().gen_fastpath);
}

}  // namespace
}  // namespace dispatch_test
