// The CD-ROM machine-state section: the writer and the reader agree byte for
// byte, a section taken mid-read resumes the read in a fresh drive, the two
// shorter forms still load, and every damaged index or count refuses the whole
// payload with the drive left as it was.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/runtime/cdrom/drive/cdrom_test_support.h"

using namespace cdtest;

namespace {

std::vector<uint8_t> save() {
    std::vector<uint8_t> out(cdrom_snapshot_bytes());
    EXPECT_EQ(1, cdrom_snapshot_write(out.data()));
    return out;
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(b[at + size_t(i)]) << (8 * i);
    return v;
}

}  // namespace

class CdromState : public DriveTest {
protected:
    void start_read() {
        ask(0x0E, {0x00});
        setloc_lba(16);
        ask(0x06);
    }
    // The next `n` sectors as the guest sees them: the INT1 response and the
    // first bytes of data.
    std::vector<std::vector<uint8_t>> take(int n) {
        std::vector<std::vector<uint8_t>> got;
        for (int i = 0; i < n; ++i) {
            wait_irq();
            std::vector<uint8_t> s = {irq_flag()};
            auto r = response();
            s.insert(s.end(), r.begin(), r.end());
            port(0, 0);
            port(3, 0x80);
            for (int k = 0; k < 24; ++k) s.push_back(rd(2));
            ack();
            port(0, 0);
            port(3, 0x00);
            got.push_back(s);
        }
        return got;
    }
};

TEST_F(CdromState, WriteReadWriteGivesTheSameBytes) {
    mount_raw();
    start_read();
    take(2);
    wait_irq();
    port(0, 0);
    port(3, 0x80);
    for (int i = 0; i < 100; ++i) rd(2);  // a half-read FIFO
    advance(1234);
    const auto first = save();
    ASSERT_EQ(23744u, first.size());
    ASSERT_EQ(1, cdrom_snapshot_read(first.data(), uint32_t(first.size())));
    EXPECT_EQ(first, save());
}

TEST_F(CdromState, ReadResumesInAFreshDriveAsTheUninterruptedRun) {
    mount_raw();
    start_read();
    take(3);
    advance(100000);  // part way to the next sector
    const uint64_t saved_at = psx_cycle_count;
    const auto blob = save();
    const auto straight = take(5);

    mount("disc.bin");  // a fresh machine with the same disc
    psx_cycle_count = saved_at + 777777;  // the state loads at some other time
    ASSERT_EQ(1, cdrom_snapshot_read(blob.data(), uint32_t(blob.size())));
    const auto resumed = take(5);
    EXPECT_EQ(straight, resumed);
    EXPECT_EQ(std::vector<uint8_t>(sectors[20].begin(), sectors[20].begin() + 24),
              std::vector<uint8_t>(straight[1].begin() + 2, straight[1].end()));
}

TEST_F(CdromState, ShortFormMirrorsTheDataFifoIntoSlotZero) {
    mount_raw();
    start_read();
    wait_irq();
    port(0, 0);
    port(3, 0x80);
    for (int i = 0; i < 10; ++i) rd(2);
    auto blob = save();
    const uint8_t next = rd(2);
    blob.resize(4935);
    cdrom_power_on_reset();
    ASSERT_EQ(1, cdrom_snapshot_read(blob.data(), uint32_t(blob.size())));
    auto full = save();
    EXPECT_EQ(0u, get32(full, 4939));  // ring read
    EXPECT_EQ(0u, get32(full, 4943));  // ring write
    EXPECT_EQ(0u, get32(full, 4951));  // no held INT1
    EXPECT_EQ(0, std::memcmp(&full[65], &full[4955], 2340));  // slot 0 = the FIFO
    EXPECT_EQ(10u, get32(full, 4955 + 2340));                 // loaded = position
    EXPECT_EQ(get32(full, 2413), get32(full, 4955 + 2344));    // size
    for (int slot = 1; slot < 8; ++slot) EXPECT_EQ(0u, get32(full, 4955 + size_t(slot) * 2348 + 2344)) << slot;
    EXPECT_EQ(0, full[23743]);  // no Setloc pending
    EXPECT_EQ(next, rd(2));  // data still requested: the read goes on where it was
}

TEST_F(CdromState, DamagedPayloadsAreRefusedWholeWithTheDriveUnchanged) {
    struct Case {
        const char* what;
        uint32_t form;  // the payload length the case applies to (0: every form)
        size_t at;
        uint32_t value;
    } cases[] = {
        {"parameter count 17", 0, 37, 17},
        {"parameter count -1", 0, 37, 0xFFFFFFFFu},
        {"response read 17", 0, 57, 17},
        {"response read past the count", 0, 57, 2},
        {"response read -1", 0, 57, 0xFFFFFFFFu},
        {"response count 17", 0, 61, 17},
        {"queued parameter count 17", 0, 4925, 17},
        {"queued parameter count -1", 0, 4925, 0x80000000u},
        {"last sector size 2341", 0, 4761, 2341},
        {"ring tag", 23739, 4935, 0x31464443u},
        {"ring read 8", 23739, 4939, 8},
        {"ring write 8", 23739, 4943, 8},
        {"ring write -1", 23739, 4943, 0xFFFFFFFFu},
        {"held slot 8", 23739, 4947, 8},
        {"release 502", 23739, 4951, 502},
        {"slot 0 size 2341", 23739, 4955 + 2344, 2341},
        {"slot 7 size 2341", 23739, 4955 + 7 * 2348 + 2344, 2341},
        {"slot 3 loaded above its size", 23739, 4955 + 3 * 2348 + 2340, 1},
        {"slot 3 loaded -1", 23739, 4955 + 3 * 2348 + 2340, 0xFFFFFFFFu},
        {"Setloc tag", 23744, 23739, 0x34464443u},
    };
    mount_raw();
    start_read();
    wait_irq();
    response();  // the whole INT1 response read
    const auto good = save();
    ASSERT_EQ(1u, get32(good, 61));
    ASSERT_EQ(1u, get32(good, 57));
    for (const Case& c : cases) {
        for (uint32_t form : {4935u, 23739u, 23744u}) {
            if (c.form > form) continue;
            auto bad = good;
            bad.resize(form);
            put32(bad, c.at, c.value);
            EXPECT_EQ(0, cdrom_snapshot_validate(bad.data(), form)) << c.what << " / " << form;
            EXPECT_EQ(0, cdrom_snapshot_read(bad.data(), form)) << c.what << " / " << form;
            EXPECT_EQ(good, save()) << c.what << " / " << form;
        }
    }
    auto bad = good;
    bad[23743] = 2;  // Setloc pending is a flag
    EXPECT_EQ(0, cdrom_snapshot_read(bad.data(), uint32_t(bad.size())));
    for (uint32_t size : {0u, 4934u, 4936u, 23738u, 23740u, 23743u}) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + size);
        EXPECT_EQ(0, cdrom_snapshot_read(cut.data(), size)) << size;
    }
    EXPECT_EQ(0, cdrom_snapshot_read(nullptr, 23744));
    EXPECT_EQ(0, cdrom_snapshot_validate(nullptr, 23744));
    EXPECT_EQ(good, save());
    for (uint32_t form : {4935u, 23739u, 23744u}) EXPECT_EQ(1, cdrom_snapshot_validate(good.data(), form)) << form;
}

TEST_F(CdromState, RestoreRebuildsDeadlinesAndTheShell) {
    mount_raw();
    command(0x01);  // INT3 set, presented 5000 cycles later
    advance(1000);
    auto blob = save();
    EXPECT_EQ(4000u, get32(blob, 17));
    put32(blob, 2413, 2341);  // a data FIFO size that cannot be is dropped, not refused
    put32(blob, 2405, 5);
    psx_cycle_count += 100000;
    i_stat = 0;
    ASSERT_EQ(1, cdrom_snapshot_read(blob.data(), uint32_t(blob.size())));
    const auto after = save();
    EXPECT_EQ(0u, get32(after, 2413));
    EXPECT_EQ(0u, get32(after, 2405));
    advance(3999);
    EXPECT_FALSE(i_stat & 4);
    advance(1);
    EXPECT_TRUE(i_stat & 4);

    // A status showing the shell open reopens it for two seconds.
    blob[1] = 0x11;
    ack();
    ASSERT_EQ(1, cdrom_snapshot_read(blob.data(), uint32_t(blob.size())));
    EXPECT_EQ(0, cdrom_has_disc());
    advance(67737600);
    EXPECT_EQ(1, cdrom_has_disc());
}
