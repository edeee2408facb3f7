// Drives the CD-ROM controller through its ports with guest time under test control.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/memory/memory.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"

namespace cdtest {

inline void advance(uint64_t cycles) {
    // Step to the drive's next event the way the device catch-up does.
    while (cycles) {
        const uint64_t d = cdrom_cycles_to_irq(0xFFFFFFFFu);
        uint64_t step = (d == 0 || d == 0xFFFFFFFFu) ? 250 : d;
        if (step > cycles) step = cycles;
        psx_cycle_count += step;
        cdrom_advance(uint32_t(step));
        cycles -= step;
    }
}
inline void port(uint32_t p, uint8_t v) { cdrom_write(0x1F801800u + p, v); }
inline uint8_t rd(uint32_t p) { return uint8_t(cdrom_read(0x1F801800u + p)); }
inline uint8_t irq_flag() {
    port(0, 1);
    const uint8_t f = rd(3) & 7;
    port(0, 0);
    return f;
}
inline void ack(uint8_t bits = 0x1F) {
    port(0, 1);
    port(3, bits);
    port(0, 0);
}
inline void command(uint8_t cmd, const std::vector<uint8_t>& params = {}) {
    port(0, 0);
    for (uint8_t p : params) port(2, p);
    port(1, cmd);
}
inline std::vector<uint8_t> response() {
    std::vector<uint8_t> r;
    port(0, 0);
    while (rd(0) & 0x20) r.push_back(rd(1));
    return r;
}
// Advances until an interrupt flag shows; returns the cycles waited (or max).
inline uint64_t wait_irq(uint64_t max = 40000000) {
    uint64_t waited = 0;
    while (irq_flag() == 0 && waited < max) {
        const uint64_t d = cdrom_cycles_to_irq(0xFFFFFFFFu);
        const uint64_t step = (d == 0 || d == 0xFFFFFFFFu) ? 100 : d;
        advance(step);
        waited += step;
    }
    return waited;
}

// Sends a command, takes its first response and acknowledges it.
inline std::vector<uint8_t> ask(uint8_t cmd, const std::vector<uint8_t>& params = {}) {
    command(cmd, params);
    auto r = response();
    ack();
    return r;
}
// Waits for the next interrupt; returns its type and response, acknowledged.
struct Irq {
    uint8_t type;
    std::vector<uint8_t> response;
    uint64_t waited;
};
inline Irq next_irq(uint64_t max = 40000000) {
    Irq i;
    i.waited = wait_irq(max);
    i.type = irq_flag();
    i.response = response();
    ack();
    return i;
}
inline uint8_t bcd(uint32_t v) { return uint8_t((v / 10) << 4 | (v % 10)); }

// Decoded audio the drive hands on, captured instead of reaching the SPU.
inline std::vector<int16_t>& captured_audio() {
    static std::vector<int16_t> frames;
    return frames;
}
inline void capture_audio(const int16_t* f, int n) { captured_audio().insert(captured_audio().end(), f, f + 2 * n); }

// A drive at power-on with a disc writer's sample volume at hand.
class DriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        cdrom_power_on_reset();
        psx_cycle_count = 1000;
        i_stat = 0;
        captured_audio().clear();
        cdrom_set_audio_sink(capture_audio);
        dir = kelvane_test::test_out_dir();
        sectors = kelvane_test::build_iso_sectors(kelvane_test::sample_iso_files(), "CDTEST", 40);
    }
    void TearDown() override {
        cdrom_set_audio_sink(nullptr);
        cdrom_power_on_reset();
    }
    void mount(const std::string& name) { cdrom_init((dir + "/" + name).c_str()); }
    void mount_raw() {
        kelvane_test::write_raw_image(dir + "/disc.bin", sectors);
        mount("disc.bin");
    }
    // Data track 1, then one track per entry: audio with that many sectors,
    // or data (a negative count) written as raw mode 2 sectors.
    void mount_cue(const std::vector<int>& tracks) {
        kelvane_test::write_raw_image(dir + "/data.bin", sectors);
        std::string cue = "FILE \"data.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n";
        uint32_t lba = uint32_t(sectors.size());
        for (size_t i = 0; i < tracks.size(); ++i) {
            const std::string file = "t" + std::to_string(i + 2) + ".bin";
            const std::string num = (i + 2 < 10 ? "0" : "") + std::to_string(i + 2);
            const uint32_t n = uint32_t(tracks[i] < 0 ? -tracks[i] : tracks[i]);
            if (tracks[i] > 0) {
                kelvane_test::write_audio_track(dir + "/" + file, lba, n);
                cue += "FILE \"" + file + "\" BINARY\nTRACK " + num + " AUDIO\nINDEX 01 00:00:00\n";
            } else {
                std::vector<std::vector<uint8_t>> raw;
                for (uint32_t k = 0; k < n; ++k) raw.push_back(kelvane_test::make_raw_sector(lba + k, {}));
                kelvane_test::write_raw_sectors(dir + "/" + file, raw);
                cue += "FILE \"" + file + "\" BINARY\nTRACK " + num + " MODE2/2352\nINDEX 01 00:00:00\n";
            }
            track_start.push_back(lba);
            lba += n;
        }
        kelvane_test::write_text(dir + "/game.cue", cue);
        mount("game.cue");
    }
    // LBA where track `number` (2 and up) of mount_cue begins.
    uint32_t start_of(int number) const { return track_start[size_t(number - 2)]; }
    void setloc_lba(uint32_t lba) {
        const uint32_t a = lba + 150;
        ask(0x02, {bcd(a / 4500), bcd((a / 75) % 60), bcd(a % 75)});
    }

    std::string dir;
    std::vector<std::vector<uint8_t>> sectors;
    std::vector<uint32_t> track_start;
};

}  // namespace cdtest
