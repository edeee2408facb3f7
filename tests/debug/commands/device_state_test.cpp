// The device state commands in-process: interrupt and timer state, the card
// checks and image bytes, SPU memory bounds, the fixed empty forms, the audio
// replies and the card hand-off of a card acknowledge.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "debug/debug_server.h"
#include "debug/server/debug_server_core.h"
#include "runtime/core/memory/memory.h"
#include "runtime/devices/sio/memcard.h"
#include "runtime/devices/sio/pad.h"
#include "runtime/devices/sio/sio.h"
#include "runtime/devices/sio/sio_internal.h"
#include "runtime/devices/spu/spu.h"
#include "tests/debug/run_command.h"
#include "tests/support/guest_exe.h"
#include "tests/support/power_on.h"

namespace {

using json_lite::Value;
using rings_test::raw;
using rings_test::run;

// Every test begins from power-on state and puts it back afterwards, because the commands read
// process-wide device state such as i_stat, i_mask, the card slots and SPU RAM. A test can
// therefore set those globals directly, ask a command for its view of them, and leave nothing for
// the next test to trip over.
class DeviceState : public testing::Test {
protected:
    void SetUp() override { kelvane_test::power_on_all(); }
    void TearDown() override {
        // The registered CPU record can be a local of the test body, as in the interrupt test, and
        // that local is gone by now. The pointer is cleared first so that nothing run afterwards
        // can reach it.
        debug_server_set_cpu(nullptr);
        kelvane_test::power_on_all();
    }
};

TEST_F(DeviceState, InterruptStateWithAndWithoutACpuRecord) {
    // 0x85 has bits 0, 2 and 7 set and the mask 0x05 has bits 0 and 2, so pending, the AND of the
    // two, is 0x05. Bit 7 is raised but masked, which tells pending apart from the raw i_stat.
    i_stat = 0x85;
    i_mask = 0x05;
    const Value none = run("{\"cmd\":\"irq_state\",\"id\":1}");
    EXPECT_EQ(none["pending"].str, "0x00000005");
    EXPECT_EQ(none["cop0_sr"].str, "0x00000000");
    // With no CPU record the status register reads as zero, and the three flags taken from it must
    // be zero too. One sum covers all three.
    EXPECT_EQ(none["IEc"].num + none["IM2"].num + none["BEV"].num, 0);
    CPUState cpu{};
    // Status register bits: 0 is IEc, 10 is IM2 and 22 is BEV, so 0x00400401 sets just the three
    // flags the reply breaks out.
    cpu.cop0[12] = 0x00400401u;
    debug_server_set_cpu(&cpu);
    const Value v = run("{\"cmd\":\"irq_state\",\"id\":2}");
    EXPECT_EQ(v["cop0_sr"].str, "0x00400401");
    EXPECT_EQ(v["IEc"].num, 1);
    EXPECT_EQ(v["IM2"].num, 1);
    EXPECT_EQ(v["BEV"].num, 1);
    // i_stat is reported unmasked: bit 7 still shows although i_mask leaves it out of pending.
    EXPECT_EQ(v["i_stat"].str, "0x00000085");
}

TEST_F(DeviceState, NoDeviceEventWithAllInterruptsMasked) {
    // With a zero mask no source can raise an interrupt, so the total and each device's own figure
    // hold the "no event" value 4294967295, which is 0xFFFFFFFF. A double holds that number
    // exactly, so EXPECT_EQ is sound here.
    i_mask = 0;
    const Value v = run("{\"cmd\":\"cycles_to_next_event\",\"id\":1}");
    for (const char* k : {"cycles_to_next_event", "timers", "cdrom", "dma", "sio"}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(v[k].num, 4294967295.0);
    }
    const Value t = run("{\"cmd\":\"timers_state\",\"id\":2}");
    ASSERT_EQ(t["timers"].items.size(), 3u);
    EXPECT_EQ(t["timers"][2]["ch"].num, 2);
    // Six characters are "0x" and four hex digits, the width of a 16-bit mode register.
    EXPECT_EQ(t["timers"][0]["mode"].str.size(), 6u);
    const Value r = run("{\"cmd\":\"vblank_rate\",\"id\":3}");
    EXPECT_EQ(r["video_standard"].str, "NTSC");
    EXPECT_EQ(r["lines_per_frame"].num, 263);
}

TEST_F(DeviceState, CardBufferChecksInOrderAndBounds) {
    // Rows with two bad keys fix the order of the checks: slot before offset (slot 2 with offset
    // -1 says "bad slot"), and offset before len (131073 with len 0 says "bad offset"). The last
    // row has a valid slot number but no card in it, so it passes the argument checks and fails
    // only at the read.
    const struct {
        const char* keys;
        const char* error;
    } refusals[] = {
        {"\"slot\":2,\"offset\":-1", "bad slot"},
        {"\"slot\":-1", "bad slot"},
        {"\"offset\":131073,\"len\":0", "bad offset"},
        {"\"offset\":-1", "bad offset"},
        {"\"len\":0", "bad len"},
        {"\"len\":-4", "bad len"},
        {"\"slot\":1", "slot empty or read failed"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(raw(std::string("{\"cmd\":\"card_buffer_dump\",\"id\":1,") + c.keys + "}"),
                  std::string("{\"id\":1,\"ok\":false,\"error\":\"") + c.error + "\"}\n");
    }
    const std::string dir = kelvane_test::test_out_dir();
    // The refusals above ran before any card was mounted. From here slot 0, the one used when no
    // slot is given, has an image to read.
    memcard_init_slots(dir.c_str(), nullptr);
    const struct {
        const char* keys;
        // The expected length after clipping to the 131072-byte image. Offset 131000 leaves 131072
        // - 131000 = 72 bytes of the 256 asked for, offset 131071 leaves 1, and a len of 999999
        // gives the whole image. Without a len the command reads 256 bytes.
        double len;
    } reads[] = {{"\"offset\":131000,\"len\":256", 72}, {"", 256}, {"\"len\":999999", 131072}, {"\"offset\":131071", 1}};
    for (const auto& c : reads) {
        SCOPED_TRACE(c.keys);
        // The comma is added only when the row has keys; otherwise the request would end in a
        // stray comma and not be valid JSON.
        const Value v = run(std::string("{\"cmd\":\"card_buffer_dump\",\"id\":2") + (c.keys[0] ? "," : "") + c.keys + "}");
        EXPECT_EQ(v["len"].num, c.len);
        // Two hex digits per byte, so the data itself is clipped and not just the reported len.
        EXPECT_EQ(v["hex"].str.size(), size_t(2 * c.len));
    }
    // 4d43 is "MC" in ASCII, the mark at the start of a card image. This command writes lower-case
    // hex, while mc_status gives the same bytes as 4D43.
    EXPECT_EQ(run("{\"cmd\":\"card_buffer_dump\",\"id\":3,\"len\":2}")["hex"].str, "4d43");
    // Offset 131072 equals the image size. It passes the offset check, whose first refused value
    // is 131073, but leaves no byte to read and so ends in the read error.
    EXPECT_EQ(raw("{\"cmd\":\"card_buffer_dump\",\"id\":4,\"offset\":131072}"),
              "{\"id\":4,\"ok\":false,\"error\":\"slot empty or read failed\"}\n");
}

TEST_F(DeviceState, CardStatusShowsMagicPathAndFlags) {
    const std::string dir = kelvane_test::test_out_dir();
    // A folder name with a quote and a tab comes back escaped.
    const std::string odd = dir + "/q\"t\tx";
    memcard_init_slots(odd.c_str(), nullptr);
    uint8_t zero[MEMCARD_IMAGE_BYTES] = {};
    zero[1] = 0x7F;
    ASSERT_EQ(memcard_import_raw(1, zero), 0);
    const std::string text = raw("{\"cmd\":\"mc_status\",\"id\":1}");
    // The raw text is searched because parsing would undo the escapes. The parsed path is compared
    // further down, so both the escaping and the round trip are covered.
    EXPECT_NE(text.find("q\\\"t\\tx/card1.mcd"), std::string::npos) << text;
    const Value v = run("{\"cmd\":\"mc_status\",\"id\":1}");
    EXPECT_TRUE(v["slot0"]["present"].b);
    EXPECT_FALSE(v["slot0"]["dirty"].b);
    EXPECT_EQ(v["slot0"]["magic"].str, "MC");
    EXPECT_EQ(v["slot0"]["magic_hex"].str, "4D43");
    EXPECT_EQ(v["slot0"]["path"].str, odd + "/card1.mcd");
    EXPECT_EQ(v["slot0"]["flush_result"].num, 0);
    EXPECT_EQ(v["slot1"]["magic"].str, "??");
    EXPECT_EQ(v["slot1"]["magic_hex"].str, "007F");
    // After the reset the slot must report itself absent and must also drop its old path.
    memcard_power_on_reset();
    const Value empty = run("{\"cmd\":\"mc_status\",\"id\":2}");
    EXPECT_FALSE(empty["slot0"]["present"].b);
    EXPECT_EQ(empty["slot0"]["path"].str, "");
}

TEST_F(DeviceState, SpuRamBoundsAndEveryReplyIsJson) {
    uint8_t* ram = spu_get_ram();
    ASSERT_NE(ram, nullptr);
    // Marks the last 16 bytes of the 0x80000-byte SPU RAM with A0 to AF, so a read that is shifted
    // or runs past the end shows up in the hex.
    for (uint32_t i = 0; i < 16; ++i) ram[0x7FFF0 + i] = uint8_t(0xA0 + i);
    const Value top = run("{\"cmd\":\"spu_ram\",\"id\":1,\"addr\":\"0x7FFF0\",\"len\":64}");
    // 64 bytes were asked for, but 0x80000 - 0x7FFF0 = 16 remain, so the length is clipped instead
    // of the request being refused.
    EXPECT_EQ(top["len"].num, 16);
    EXPECT_EQ(top["addr"].str, "0x7FFF0");
    EXPECT_EQ(top["hex"].str, "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF");
    // An address exactly at the end is an empty success here, whereas card_buffer_dump reports an
    // error for the same situation.
    EXPECT_EQ(raw("{\"cmd\":\"spu_ram\",\"id\":2,\"addr\":\"0x80000\"}"),
              "{\"id\":2,\"ok\":true,\"addr\":\"0x80000\",\"len\":0,\"hex\":\"\"}\n");
    // Reads are capped at 4096 bytes however much is asked for, while a length of zero is refused
    // outright rather than raised to 1.
    EXPECT_EQ(run("{\"cmd\":\"spu_ram\",\"id\":3,\"len\":99999}")["len"].num, 4096);
    EXPECT_EQ(raw("{\"cmd\":\"spu_ram\",\"id\":4,\"len\":0}"), "{\"id\":4,\"ok\":false,\"error\":\"len: must be 1 or more\"}\n");

    const Value voices = run("{\"cmd\":\"spu_voices\",\"id\":5}");
    ASSERT_EQ(voices["voices"].items.size(), 24u);
    EXPECT_EQ(voices["voices"][23]["v"].num, 23);
    EXPECT_TRUE(run("{\"cmd\":\"spu_status\",\"id\":6}")["ok"].b);
    // Each command is sent with no arguments, so its defaults alone must be enough for an ok
    // reply.
    for (const char* cmd : {"dma_state", "sio_state", "pace_state", "sio_burst_stats", "sio_arm_audit", "cdrom_state",
                            "cdrom_sector_dump", "audio_stats", "spu_status"}) {
        SCOPED_TRACE(cmd);
        EXPECT_TRUE(run(std::string("{\"cmd\":\"") + cmd + "\",\"id\":7}")["ok"].b);
    }
}

TEST_F(DeviceState, FixedFormsOfTheTracesWithoutARecorder) {
    // Replies are compared as whole strings, which fixes key order, spacing and the final newline.
    // The window commands treat a negative byte_seq like a missing one, yet accept 0.
    // card_trace_dump defaults to a count of 200, caps it at 65536, and sets filtered to 1 once an
    // address bound is given. audio_wav names its message "err", not "error".
    const struct {
        const char* line;
        const char* reply;
    } cases[] = {
        {"{\"cmd\":\"chain_trace\",\"id\":1,\"count\":5}",
         "{\"id\":1,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[]}\n"},
        {"{\"cmd\":\"sio_pc_trace\",\"id\":2,\"addr_lo\":\"0x80010000\"}",
         "{\"id\":2,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[]}\n"},
        {"{\"cmd\":\"sio_ctrl_reg_trace\",\"id\":3}", "{\"id\":3,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[]}\n"},
        {"{\"cmd\":\"sio_pc_window\",\"id\":4}", "{\"id\":4,\"ok\":false,\"error\":\"missing byte_seq\"}\n"},
        {"{\"cmd\":\"sio_ctrl_reg_window\",\"id\":5,\"byte_seq\":-2}", "{\"id\":5,\"ok\":false,\"error\":\"missing byte_seq\"}\n"},
        {"{\"cmd\":\"sio_ctrl_reg_window\",\"id\":6,\"byte_seq\":7}",
         "{\"id\":6,\"ok\":true,\"total\":0,\"available\":0,\"byte_seq\":7,\"entries\":[],\"emitted\":0}\n"},
        {"{\"cmd\":\"sio_pc_window\",\"id\":7,\"byte_seq\":0,\"before\":3}",
         "{\"id\":7,\"ok\":true,\"total\":0,\"available\":0,\"byte_seq\":0,\"entries\":[],\"emitted\":0}\n"},
        {"{\"cmd\":\"sio_ctrl_reg_clear\",\"id\":8}", "{\"id\":8,\"ok\":true}\n"},
        {"{\"cmd\":\"card_trace_dump\",\"id\":9}",
         "{\"id\":9,\"ok\":true,\"total\":0,\"count\":200,\"filtered\":0,\"entries\":[]}\n"},
        {"{\"cmd\":\"card_trace_dump\",\"id\":10,\"count\":99999,\"addr_lo\":\"0x1000\"}",
         "{\"id\":10,\"ok\":true,\"total\":0,\"count\":65536,\"filtered\":1,\"entries\":[]}\n"},
        {"{\"cmd\":\"sio_burst_stats\",\"id\":11}",
         "{\"id\":11,\"ok\":true,\"calls\":0,\"iters_total\":0,\"iter_max\":0,\"break_idle\":0,\"break_mode_clear\":0,"
         "\"break_capped\":0,\"fires_in_burst\":0,\"last_iters\":0,\"last_break_reason\":\"n/a\"}\n"},
        {"{\"cmd\":\"audio_wav\",\"id\":12}", "{\"id\":12,\"ok\":false,\"err\":\"missing path\"}\n"},
        {"{\"cmd\":\"audio_wav\",\"id\":13,\"path\":\"tap.wav\",\"tap\":1,\"start\":\"0x10\",\"count\":\"64\"}",
         "{\"id\":13,\"ok\":false,\"err\":\"dump failed (bad tap/path or empty ring)\"}\n"},
        {"{\"cmd\":\"audio_wav\",\"id\":14,\"path\":\"../up.wav\"}",
         "{\"id\":14,\"ok\":false,\"err\":\"dump failed (bad tap/path or empty ring)\"}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(raw(c.line), c.reply);
    }
    // The refused dump must not have created tap.wav in the working directory.
    EXPECT_NE(access("tap.wav", F_OK), 0);
    const std::string audit = raw("{\"cmd\":\"sio_arm_audit\",\"id\":15}");
    size_t lines = 0;
    for (char ch : audit) lines += ch == '\n';
    EXPECT_EQ(lines, 1u);  // one reply, one line
    // The three braces close the last device's object, by_device and the reply, so the text was
    // not cut short.
    EXPECT_EQ(audit.substr(audit.size() - 4), "}}}\n");
    const Value a = run("{\"cmd\":\"sio_arm_audit\",\"id\":15}");
    EXPECT_TRUE(a["by_device"]["none"].has("stat_post_last"));
    const Value pace = run("{\"cmd\":\"pace_state\",\"id\":16}");
    EXPECT_EQ(pace["sio_model"].str, "cycle_paced");
    EXPECT_EQ(pace["sio_quantum_cycles"].num, 64);
}

TEST_F(DeviceState, AudioStatsShowTheHeadlessOutput) {
    const Value v = run("{\"cmd\":\"audio_stats\",\"id\":1}");
    // The taps are a list in fixed order. The spu_out object checked at the end is a separate
    // top-level member that carries the drop counter.
    ASSERT_EQ(v["taps"].items.size(), 3u);
    EXPECT_EQ(v["taps"][0]["name"].str, "spu_out");
    EXPECT_EQ(v["taps"][2]["name"].str, "host");
    EXPECT_EQ(v["taps"][1]["rate"].num, 44100);
    EXPECT_EQ(v["out"]["active"].num, 0);  // no output device in a test
    EXPECT_EQ(v["out"]["mode"].str, "bridge-pull");
    EXPECT_TRUE(v["spu_out"].has("drops"));
}

// An acknowledge of a card byte while the hand-off ring is armed is recorded
// as "card_ack"; a pad byte's acknowledge is not.
TEST_F(DeviceState, ArmedHandoffRecordsCardAcknowledgesOnly) {
    // Both a card and a pad have to be present, since a byte sent to an empty port gets no
    // acknowledge and there would be nothing to tell apart.
    const std::string dir = kelvane_test::test_out_dir();
    memcard_init_slots(dir.c_str(), nullptr);
    sio_init();
    sio_set_pad_connected(0, 1);
    Kelvane::sio_mc_handoff_arm();
    // Sends one first byte and waits out its acknowledge. The control value 0x1003 sets transmit
    // enable (bit 0), select (bit 1) and the acknowledge interrupt enable (bit 12). The first byte
    // after select addresses the device: 0x01 the pad, 0x81 the card.
    const auto exchange = [](uint8_t first) {
        sio_write(0x1F80104A, 0x1003);
        sio_write(0x1F801040, first);
        // Status bit 1 means a received byte is waiting. The loop gives up after 100 steps of 64
        // cycles, so a byte that does not arrive fails the checks below instead of hanging the
        // test.
        for (int i = 0; i < 100 && !(sio_read(0x1F801044) & 2); ++i) sio_advance(64);
        sio_read(0x1F801040);
        // The acknowledge follows the byte itself, so another 20 * 64 = 1280 cycles are run before
        // the device is deselected.
        for (int i = 0; i < 20; ++i) sio_advance(64);
        // Dropping select ends the exchange, so the next call's byte is again taken as a device
        // address.
        sio_write(0x1F80104A, 0);
    };
    exchange(0x01);  // pad
    // Neither the pad's sent byte nor its acknowledge counts towards the total.
    EXPECT_EQ(run("{\"cmd\":\"card_handoff\",\"id\":1}")["total"].num, 0);
    exchange(0x81);  // card
    const Value v = run("{\"cmd\":\"card_handoff\",\"id\":2}");
    ASSERT_EQ(v["total"].num, 2);  // the 0x81 sent, then its acknowledge
    EXPECT_EQ(v["entries"][0]["kind"].str, "tx");
    EXPECT_EQ(v["entries"][0]["byte"].str, "0x81");
    EXPECT_EQ(v["entries"][1]["kind"].str, "card_ack");
    // The interrupt log is not limited to the card. Its first entry shows that the pad did
    // acknowledge, so the zero total above came from the hand-off ring's filter and not from a
    // silent pad.
    const Value irq = run("{\"cmd\":\"sio_irq_dump\",\"id\":3}");
    ASSERT_EQ(irq["shown"].num, 2);
    EXPECT_EQ(irq["entries"][0]["src"].str, "pad");
    EXPECT_EQ(irq["entries"][1]["src"].str, "card");
}

}  // namespace
