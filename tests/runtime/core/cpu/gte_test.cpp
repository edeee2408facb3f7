// GTE: hand-computed command vectors, FLAG rules, register moves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "runtime/core/timing/cycles.h"
#include "runtime/core/cpu/gte.h"
#include "tests/support/fatal_trap.h"

namespace {

// Data registers by index; control registers are C + index.
enum : unsigned {
    // Position gives the number: the names count up from 0 to LZCR = 31, in hardware order, so an
    // inserted or moved name would shift those after it. The tests also use these values as
    // indices into cpu.gte[].
    VXY0 = 0, VZ0, VXY1, VZ1, VXY2, VZ2, RGBC, OTZ, IR0, IR1, IR2, IR3, SXY0, SXY1, SXY2, SXYP,
    SZ0, SZ1, SZ2, SZ3, RGB0, RGB1, RGB2, RES1, MAC0, MAC1, MAC2, MAC3, IRGB, ORGB, LZCS, LZCR,
    // Offset that lets one number name either bank. Gte::set and Gte::get send anything from 32 up
    // to the control bank as index minus 32, and the same sum is the word's place in cpu.gte[].
    C = 32,
    RT0 = C + 0, RT1, RT2, RT3, RT4, TRX, TRY, TRZ, L0, L1, L2, L3, L4, RBK, GBK, BBK,
    // These continue from RT0 = 32, so H is 58 (control 26) and FLAG is 63, the last word of the
    // register array.
    LC0, LC1, LC2, LC3, LC4, RFC, GFC, BFC, OFX, OFY, H, DQA, DQB, ZSF3, ZSF4, FLAG
};

using Regs = std::initializer_list<std::pair<unsigned, uint32_t>>;

// One GTE with its own registers. The constructor also resets the shared cycle count and GTE
// state, so building a second Gte restarts those for both, while the first one's register words
// stay in its own cpu.
struct Gte {
    CPUState cpu;
    Gte() {
        // Cycle batches left by earlier tests would move the busy mark.
        psx_cycles_reset_for_boot();
        gte_power_on_reset();
        // Starts from zero words, so a test sets only the registers its command reads.
        std::memset(&cpu, 0, sizeof cpu);
    }
    // Writes in list order through the register interface, so sign extension, mirrors and FIFO
    // pushes take effect as they go. Order matters where one write moves others: SXYP after SXY2
    // pushes the value SXY2 has just been given.
    void set(Regs regs) {
        for (auto [i, v] : regs) {
            if (i >= C) gte_write_ctrl(&cpu, (uint8_t)(i - C), v);
            else gte_write_data(&cpu, (uint8_t)i, v);
        }
    }
    // Reads through the same interface rather than from cpu.gte[], so the tests see a register as
    // the guest would.
    uint32_t get(unsigned i) {
        return i >= C ? gte_read_ctrl(&cpu, (uint8_t)(i - C)) : gte_read_data(&cpu, (uint8_t)i);
    }
    void run(uint32_t command) { gte_execute(&cpu, command); }
};

// Packs two signed halves, x in the low one. The 16-bit casts come before the widening, or a
// negative x would spread its sign over y: xy(-100, 50) is 0x0032FF9C. It also packs pairs of
// matrix entries.
uint32_t xy(int x, int y) { return (uint32_t)(uint16_t)x | ((uint32_t)(uint16_t)y << 16); }

// Matrix entries have 12 fraction bits, so 0x1000 is 1.0. The diagonal lies in the low halves of
// RT0, RT2 and RT4, and the other halves stay 0.
const Regs k_rt_identity = {{RT0, 0x1000}, {RT1, 0}, {RT2, 0x1000}, {RT3, 0}, {RT4, 0x1000}};
// The screen offsets have 16 fraction bits, giving a centre of (160, 120). DQA 0xFFC0 is -64, so
// at depth 1000, where H/SZ is 1.0, MAC0 = 0x01000000 - 64 * 0x10000 = 0x00C00000 and IR0 is that
// shifted right by 12, 0xC00.
const Regs k_projection = {{H, 1000}, {OFX, 0x00A00000}, {OFY, 0x00780000}, {DQA, 0xFFC0}, {DQB, 0x01000000}};

// The lists only refer to arrays made by the braces at the call, which last until run_cases
// returns. A Case must not be kept beyond that.
struct Case {
    const char* name;
    // Groups are applied in turn, so a later one can override a shared one, as the SX clamp case
    // does with OFY after k_projection.
    std::initializer_list<Regs> setup;
    uint32_t command;
    // Only the registers named here are compared; a case says nothing about the others.
    Regs expect;
};

// Builds a fresh Gte for each case, so no FIFO entry or FLAG bit carries over and the order of the
// cases doesn't matter.
void run_cases(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gte g;
        for (const Regs& r : c.setup) g.set(r);
        g.run(c.command);
        // The enum value is split back into bank and hardware number for the message, so a
        // mismatch in H reads as "ctrl 26", not 58.
        for (auto [i, v] : c.expect) EXPECT_EQ(g.get(i), v) << "register " << (i >= C ? "ctrl " : "data ") << (i % 32);
    }
}

// In the command words bit 19 is sf (shift results right by 12) and bit 10 is lm (bound IR at 0),
// hence 0x0180001, 0x0100001 and 0x0180401 for one function. In the plain case X 100 at depth 1000
// with H 1000 lands at 160 + 100 = 0x104. At depth 400 H is at least twice SZ, so the quotient
// clamps to 0x1FFFF, bit 17 is set with the summary bit 31, and X becomes 359 = 0x167.
TEST(GteProjection, RtpsVectors) {
    run_cases({
        {"plain", {k_rt_identity, k_projection, {{VXY0, xy(100, 50)}, {VZ0, 1000}}}, 0x0180001,
         {{MAC1, 100}, {MAC2, 50}, {MAC3, 1000}, {IR1, 100}, {IR2, 50}, {IR3, 1000}, {SZ3, 1000},
          {SXY2, 0x00AA0104}, {SXYP, 0x00AA0104}, {MAC0, 0x00C00000}, {IR0, 0xC00}, {FLAG, 0}}},
        {"division overflow", {k_rt_identity, k_projection, {{VXY0, xy(100, 50)}, {VZ0, 400}}}, 0x0180001,
         {{SXY2, 0x00DB0167}, {MAC0, 0x00800040}, {IR0, 0x800}, {FLAG, 0x80020000}}},
        {"SZ3 = 0 takes the overflow path", {k_rt_identity, {{VXY0, xy(10, 10)}, {VZ0, (uint32_t)-50}, {H, 200}}},
         0x0180001,
         {{MAC3, (uint32_t)-50}, {IR3, (uint32_t)-50}, {SZ3, 0}, {SXY2, 0x00130013}, {MAC0, 0}, {IR0, 0},
          {FLAG, 0x80060000}}},
        {"sf clear, MAC3 0x9000 saturates IR3 without bit 22", {k_rt_identity, {{VZ0, 9}}}, 0x0100001,
         {{MAC3, 0x9000}, {IR3, 0x7FFF}, {SZ3, 9}, {SXY2, 0}, {FLAG, 0}}},
        {"SX clamps, SY floors",
         {k_rt_identity, k_projection, {{VXY0, xy(2000, -100)}, {VZ0, 1000}, {OFY, 0x8000}, {DQA, 0}, {DQB, 0}}},
         0x0180001, {{SXY2, 0xFF9C03FF}, {FLAG, 0x80004000}}},
        {"lm bounds IR1/IR2 at 0",
         {k_rt_identity, k_projection, {{VXY0, xy(-100, -100)}, {VZ0, 1000}, {OFX, 0x8000}, {OFY, 0}}}, 0x0180401,
         {{MAC1, (uint32_t)-100}, {MAC2, (uint32_t)-100}, {IR1, 0}, {IR2, 0}, {SXY2, 0}, {FLAG, 0x81800000}}},
        {"lm clear keeps negatives",
         {k_rt_identity, k_projection, {{VXY0, xy(-100, -100)}, {VZ0, 1000}, {OFX, 0x8000}, {OFY, 0}}}, 0x0180001,
         {{IR1, (uint32_t)-100}, {IR2, (uint32_t)-100}, {SXY2, 0xFF9CFF9C}, {FLAG, 0}}},
        {"negative depth cue sets bit 12 only", {k_rt_identity, k_projection, {{VZ0, 1000}, {DQA, 0}, {DQB, 0xFFFFFFFF}}},
         0x0180001, {{MAC0, 0xFFFFFFFF}, {IR0, 0}, {FLAG, 0x00001000}}},
        {"quotient 1000/501", {k_rt_identity, {{VZ0, 501}, {H, 1000}, {DQA, 1}}}, 0x0180001,
         {{MAC0, 0x0001FEFB}, {IR0, 0x1F}, {FLAG, 0}}},
        {"quotient clamp without bit 17", {k_rt_identity, {{VZ0, 0x7F20}, {H, 0xFE3F}, {DQA, 1}}}, 0x0180001,
         {{MAC0, 0x0001FFFF}, {IR0, 0x1F}, {FLAG, 0}}},
        {"quotient 1/1", {k_rt_identity, {{VZ0, 1}, {H, 1}, {DQA, 1}}}, 0x0180001, {{MAC0, 0x00010000}}},
        {"H 0x8000 divides unsigned", {k_rt_identity, {{TRZ, 0x8000}, {H, 0x8000}, {DQA, 1}}}, 0x0180001,
         {{H, 0xFFFF8000}, {SZ3, 0x8000}, {MAC0, 0x00010000}, {IR3, 0x7FFF}, {FLAG, 0x00400000}}},
    });
}

TEST(GteProjection, RtptThreeVerticesAndNclip) {
    Gte g;
    g.set(k_rt_identity);
    g.set(k_projection);
    // The depth FIFO is filled with 5 to 8 first, to show how far three pushes move it.
    g.set({{VXY0, xy(0, 0)}, {VZ0, 1000}, {VXY1, xy(100, 0)}, {VZ1, 1000}, {VXY2, xy(0, -100)}, {VZ2, 2000},
           {SZ0, 5}, {SZ1, 6}, {SZ2, 7}, {SZ3, 8}});
    g.run(0x0280030);
    // Three pushes into four places leave just the old SZ3, now in SZ0.
    EXPECT_EQ(g.get(SZ0), 8u);
    EXPECT_EQ(g.get(SZ1), 1000u);
    EXPECT_EQ(g.get(SZ2), 1000u);
    EXPECT_EQ(g.get(SZ3), 2000u);
    EXPECT_EQ(g.get(SXY0), 0x007800A0u);
    EXPECT_EQ(g.get(SXY1), 0x00780104u);
    // V2 is twice as deep, so its -100 is halved: 120 - 50 = 70 = 0x46.
    EXPECT_EQ(g.get(SXY2), 0x004600A0u);
    // MAC1 to MAC3 and IR1 to IR3 keep the last vertex's values, here V2 = (0, -100, 2000).
    EXPECT_EQ(g.get(MAC1), 0u);
    EXPECT_EQ(g.get(IR2), (uint32_t)-100);
    EXPECT_EQ(g.get(MAC3), 2000u);
    // The depth cue uses V2's quotient of 0x8000: 0x01000000 - 64 * 0x8000 = 0x00E00000.
    EXPECT_EQ(g.get(MAC0), 0x00E00000u);
    EXPECT_EQ(g.get(IR0), 0xE00u);
    EXPECT_EQ(g.get(FLAG), 0u);
    // NCLIP works on the screen points RTPT has just left: (160,120), (260,120) and (160,70) give
    // 100 * -50 = -5000.
    g.run(0x1400006);
    EXPECT_EQ(g.get(MAC0), 0xFFFFEC78u);
}

TEST(GteProjection, RtptDepthCueComesFromThirdVertexOnly) {
    // V0 alone would give a negative depth cue (IR0 0, bit 12); V2 lands inside.
    Gte g;
    g.set(k_rt_identity);
    // DQA is -128. V0's quotient of about 1.67 takes more than DQB's 0x00C00000 away and the sum
    // goes negative; V2's 1.0 takes 0x00800000 and leaves 0x00400000.
    g.set({{H, 1000}, {DQA, 0xFF80}, {DQB, 0x00C00000}, {VZ0, 600}, {VZ1, 1000}, {VZ2, 1000}});
    // Copied before either command runs, so RTPS and RTPT start from equal registers.
    Gte single = g;
    single.run(0x0180001);
    EXPECT_EQ(single.get(IR0), 0u);
    EXPECT_EQ(single.get(FLAG), 0x00001000u);
    g.run(0x0280030);
    EXPECT_EQ(g.get(IR0), 0x400u);
    EXPECT_EQ(g.get(MAC0), 0x00400000u);
    EXPECT_EQ(g.get(FLAG), 0u);
}

// AVSZ3 multiplies the sum of SZ1 to SZ3 by ZSF3: 600 * 0x555 = 0xC7F38, and OTZ is that shifted
// right by 12, 0xC7. The overflow cases show that MAC0 keeps the low 32 bits while FLAG reports
// the loss: in NCLIP 65535 * 65535 gives 0xFFFE0001 with bits 16 and 31.
TEST(GteArithmetic, NclipAndAverageZ) {
    run_cases({
        {"nclip ccw", {{{SXY0, xy(0, 0)}, {SXY1, xy(10, 0)}, {SXY2, xy(0, 10)}}}, 0x1400006, {{MAC0, 100}, {FLAG, 0}}},
        {"nclip cw", {{{SXY0, xy(0, 0)}, {SXY1, xy(0, 10)}, {SXY2, xy(10, 0)}}}, 0x1400006,
         {{MAC0, 0xFFFFFF9C}, {FLAG, 0}}},
        {"nclip collinear", {{{SXY0, xy(1, 1)}, {SXY1, xy(5, 5)}, {SXY2, xy(-20, -20)}}}, 0x1400006,
         {{MAC0, 0}, {FLAG, 0}}},
        {"nclip overflow", {{{SXY0, 0x80008000}, {SXY1, 0x80007FFF}, {SXY2, 0x7FFF8000}}}, 0x1400006,
         {{MAC0, 0xFFFE0001}, {FLAG, 0x80010000}}},
        {"avsz3", {{{SZ1, 100}, {SZ2, 200}, {SZ3, 300}, {ZSF3, 0x555}}}, 0x158002D,
         {{MAC0, 0x000C7F38}, {OTZ, 0xC7}, {FLAG, 0}}},
        {"avsz4", {{{SZ0, 100}, {SZ1, 200}, {SZ2, 300}, {SZ3, 400}, {ZSF4, 0x400}}}, 0x168002E,
         {{MAC0, 0x000FA000}, {OTZ, 0xFA}, {FLAG, 0}}},
        {"avsz3 negative scale", {{{SZ1, 100}, {SZ2, 200}, {SZ3, 300}, {ZSF3, 0xFFFF}}}, 0x158002D,
         {{MAC0, 0xFFFFFDA8}, {OTZ, 0}, {FLAG, 0x80040000}}},
        {"avsz4 overflow", {{{SZ0, 0xFFFF}, {SZ1, 0xFFFF}, {SZ2, 0xFFFF}, {SZ3, 0xFFFF}, {ZSF4, 0x7FFF}}}, 0x168002E,
         {{MAC0, 0xFFFA0004}, {OTZ, 0xFFFF}, {FLAG, 0x80050000}}},
    });
}

TEST(GteArithmetic, VectorCommands) {
    // RT0's high half puts 0.5 in the second column of the first row and RT4 makes the last entry
    // 2.0. With vector (100, 200, 300) and translation (10, -20, 30) the rows give 100 + 100 + 10
    // = 210, 200 - 20 = 180 and 600 + 30 = 630.
    const Regs rt_mvmva = {{RT0, xy(0x1000, 0x800)}, {RT1, 0}, {RT2, 0x1000}, {RT3, 0}, {RT4, 0x2000}};
    run_cases({
        {"sqr", {{{IR1, 0x1000}, {IR2, (uint32_t)-0x2000}, {IR3, 0x3000}}}, 0x0A80428,
         {{MAC1, 0x1000}, {MAC2, 0x4000}, {MAC3, 0x9000}, {IR1, 0x1000}, {IR2, 0x4000}, {IR3, 0x7FFF},
          {FLAG, 0x00400000}}},
        {"op", {k_rt_identity, {{IR1, 0x1000}, {IR2, 0x2000}, {IR3, 0x3000}}}, 0x178000C,
         {{MAC1, 0x1000}, {MAC2, 0xFFFFE000}, {MAC3, 0x1000}, {FLAG, 0}}},
        {"op lm", {k_rt_identity, {{IR1, 0x1000}, {IR2, 0x2000}, {IR3, 0x3000}}}, 0x178040C,
         {{IR2, 0}, {FLAG, 0x80800000}}},
        {"mvmva rt v0 tr", {rt_mvmva, {{TRX, 10}, {TRY, (uint32_t)-20}, {TRZ, 30}, {VXY0, xy(100, 200)}, {VZ0, 300}}},
         0x00480012, {{MAC1, 210}, {MAC2, 180}, {MAC3, 630}, {IR1, 210}, {IR2, 180}, {IR3, 630}, {FLAG, 0}}},
        {"mvmva far colour drops the first column",
         {k_rt_identity, {{RFC, 0x100}, {GFC, 0x200}, {BFC, 0x300}, {VXY0, xy(1, 2)}, {VZ0, 3}}}, 0x00484012,
         {{MAC1, 0}, {MAC2, 2}, {MAC3, 3}, {IR1, 0}, {IR2, 2}, {IR3, 3}, {FLAG, 0}}},
        {"mvmva far colour flags from the dropped stage",
         {k_rt_identity, {{RFC, 0x7FFFFFFF}, {VXY0, xy(1, 2)}, {VZ0, 3}}}, 0x00484012,
         {{MAC1, 0}, {MAC2, 2}, {MAC3, 3}, {FLAG, 0xC1000000}}},
        {"mvmva garbage matrix",
         {{{RGBC, 0x10}, {IR0, 0x1000}, {RT1, 0x100}, {RT2, 0x1000}, {IR1, 2}, {IR2, 3}, {IR3, 4}}}, 0x0047E012,
         {{MAC1, 0x4100}, {MAC2, 0x900}, {MAC3, 0x9000}, {IR1, 0x4100}, {IR2, 0x900}, {IR3, 0x7FFF},
          {FLAG, 0x00400000}}},
        {"mvmva 44-bit overflow",
         {k_rt_identity, {{TRX, 0x7FFFFFFF}, {TRY, 0x80000000}, {VXY0, xy(0x7FFF, -0x8000)}}}, 0x00480012,
         {{MAC1, 0x80007FFE}, {MAC2, 0x7FFF8000}, {MAC3, 0}, {IR1, 0xFFFF8000}, {IR2, 0x7FFF}, {IR3, 0},
          {FLAG, 0xC5800000}}},
    });
}

// With both the light and the colour matrix at identity, the normal passes straight through to the
// colour stage and the results can be worked out by hand.
const Regs k_light_identity = {{L0, 0x1000}, {L1, 0}, {L2, 0x1000}, {L3, 0}, {L4, 0x1000},
                               {LC0, 0x1000}, {LC1, 0}, {LC2, 0x1000}, {LC3, 0}, {LC4, 0x1000}};
// The normal's negative Z is bounded to 0 under lm and sets bit 22 in the three cases using these
// inputs. In ncs the other parts add the background, 0x800 + 0x10 = 0x810 and 0x400 + 0x20 =
// 0x420; the colour bytes are those divided by 16, and the code byte 0x34 is carried over from
// RGBC.
const Regs k_light_inputs = {{RBK, 0x10}, {GBK, 0x20}, {BBK, 0x30}, {VXY0, xy(0x800, 0x400)},
                             {VZ0, (uint32_t)-0x100}, {RGBC, 0x34408080}};

// IR0 = 0x800 is a blend of one half. In dpct the far colour is 0, so 0x10, 0x20 and 0x30 become
// 0x08, 0x10 and 0x18. In gpf MAC2 / 16 = 0x100 is clamped to 0xFF and a negative blue to 0, which
// sets bits 20 and 19 but not the summary bit 31.
TEST(GteArithmetic, ColourCommands) {
    run_cases({
        {"ncs", {k_light_identity, k_light_inputs}, 0x0C8041E,
         {{MAC1, 0x810}, {MAC2, 0x420}, {MAC3, 0x30}, {IR1, 0x810}, {IR2, 0x420}, {IR3, 0x30},
          {RGB2, 0x34034281}, {FLAG, 0x00400000}}},
        {"nccs", {k_light_identity, k_light_inputs}, 0x108041B,
         {{MAC1, 0x408}, {MAC2, 0x210}, {MAC3, 0xC}, {IR1, 0x408}, {IR2, 0x210}, {IR3, 0xC},
          {RGB2, 0x34002140}, {FLAG, 0x00400000}}},
        {"ncds", {k_light_identity, k_light_inputs, {{RFC, 0xFF0}, {GFC, 0}, {BFC, 0x800}, {IR0, 0x400}}}, 0x0E80413,
         {{MAC1, 0x702}, {MAC2, 0x18C}, {MAC3, 0x209}, {IR1, 0x702}, {IR2, 0x18C}, {IR3, 0x209},
          {RGB2, 0x34201870}, {FLAG, 0x00400000}}},
        {"dpcs", {{{RGBC, 0x30204080}, {RFC, 0xFF0}, {GFC, 0xFF0}, {BFC, 0xFF0}, {IR0, 0x800}}}, 0x0780010,
         {{MAC1, 0xBF8}, {MAC2, 0x9F8}, {MAC3, 0x8F8}, {IR1, 0xBF8}, {IR2, 0x9F8}, {IR3, 0x8F8},
          {RGB2, 0x308F9FBF}}},
        {"dpct", {{{RGBC, 0x2C000000}, {RGB0, 0x00302010}, {RGB1, 0x00605040}, {RGB2, 0x00908070}, {IR0, 0x800}}},
         0x0F8002A,
         {{RGB0, 0x2C181008}, {RGB1, 0x2C302820}, {RGB2, 0x2C484038}, {MAC1, 0x380}, {MAC2, 0x400}, {MAC3, 0x480},
          {IR1, 0x380}, {IR2, 0x400}, {IR3, 0x480}, {FLAG, 0}}},
        {"intpl",
         {{{IR1, 0x1000}, {IR2, 0x800}, {IR3, 0}, {IR0, 0x800}, {RFC, 0x100}, {GFC, 0x100}, {BFC, 0x100},
           {RGBC, 0x20000000}}},
         0x0980011, {{MAC1, 0x880}, {MAC2, 0x480}, {MAC3, 0x80}, {IR1, 0x880}, {RGB2, 0x20084888}}},
        {"dcpl",
         {{{IR1, 0x1000}, {IR2, 0x800}, {IR3, 0}, {IR0, 0x800}, {RFC, 0x100}, {GFC, 0x100}, {BFC, 0x100},
           {RGBC, 0x2010FF80}}},
         0x0680029, {{MAC1, 0x480}, {MAC2, 0x47C}, {MAC3, 0x80}, {IR2, 0x47C}, {RGB2, 0x20084748}}},
        {"cc",
         {{{LC0, 0x1000}, {LC2, 0x800}, {LC4, 0x1000}, {IR1, 0x1000}, {IR2, 0x1000}, {IR3, 0x1000},
           {RGBC, 0x3C808080}}},
         0x138041C, {{MAC1, 0x800}, {MAC2, 0x400}, {MAC3, 0x800}, {IR2, 0x400}, {RGB2, 0x3C804080}, {FLAG, 0}}},
        {"cdp",
         {{{LC0, 0x1000}, {LC2, 0x800}, {LC4, 0x1000}, {IR1, 0x1000}, {IR2, 0x1000}, {IR3, 0x1000},
           {RGBC, 0x3C808080}, {IR0, 0x800}, {BFC, 0xFF0}}},
         0x1280414, {{MAC1, 0x400}, {MAC2, 0x200}, {MAC3, 0xBF8}, {IR3, 0xBF8}, {RGB2, 0x3CBF2040}, {FLAG, 0}}},
        {"gpf", {{{IR0, 0x800}, {IR1, 0x1000}, {IR2, 0x2000}, {IR3, (uint32_t)-0x1000}}}, 0x0198003D,
         {{MAC1, 0x800}, {MAC2, 0x1000}, {MAC3, 0xFFFFF800}, {IR3, 0xFFFFF800}, {RGB2, 0x0000FF80},
          {FLAG, 0x00180000}}},
        {"gpl",
         {{{IR0, 0x800}, {IR1, 0x1000}, {IR2, 0x2000}, {IR3, (uint32_t)-0x1000}, {MAC1, 0x100}, {MAC2, 0x100},
           {MAC3, 0x100}}},
         0x01A8003E,
         {{MAC1, 0x900}, {MAC2, 0x1100}, {MAC3, 0xFFFFF900}, {IR3, 0xFFFFF900}, {RGB2, 0x0000FF90},
          {FLAG, 0x00180000}}},
    });
}

TEST(GteArithmetic, TripleFormsRunEachVertexInTurn) {
    // Normals with negative parts in different places, so that mixing up two vertices would show
    // in the colours.
    const uint32_t vxy[3] = {xy(0x800, 0x400), xy(-0x300, 0x900), xy(0x100, -0x200)};
    const uint32_t vz[3] = {(uint32_t)-0x100, 0x600, 0xC00};
    // Each pair is a triple command and the single one it must equal when run on V0, V1 and V2 in
    // turn; the singles are the ncs, nccs and ncds words used above.
    const std::pair<uint32_t, uint32_t> forms[] = {{0x0D80420u, 0x0C8041Eu}, {0x118043Fu, 0x108041Bu},
                                                   {0x0F80416u, 0x0E80413u}};
    for (auto [triple_cmd, single_cmd] : forms) {
        SCOPED_TRACE(triple_cmd);
        Gte triple;
        triple.set(k_light_identity);
        triple.set(k_light_inputs);
        // Written after the shared inputs so that it replaces their V0. The far colour and IR0
        // matter to the pair that blends in depth.
        triple.set({{RFC, 0x100}, {IR0, 0x200}, {VXY0, vxy[0]}, {VZ0, vz[0]}, {VXY1, vxy[1]}, {VZ1, vz[1]},
                    {VXY2, vxy[2]}, {VZ2, vz[2]}});
        triple.run(triple_cmd);
        uint32_t flags = 0;
        for (int k = 0; k < 3; ++k) {
            Gte single;
            single.set(k_light_identity);
            single.set(k_light_inputs);
            // Each vertex goes through V0, the one the single form reads.
            single.set({{RFC, 0x100}, {IR0, 0x200}, {VXY0, vxy[k]}, {VZ0, vz[k]}});
            single.run(single_cmd);
            // The triple form clears FLAG once, at its start, so its result is the OR of the flags
            // its three vertices raise.
            flags |= single.get(FLAG);
            // Three pushes fill the colour FIFO in vertex order, while a lone push ends in RGB2.
            EXPECT_EQ(triple.get(RGB0 + k), single.get(RGB2)) << k;
            // Later vertices overwrite MAC and IR, so only the last one's values can be compared.
            if (k == 2) {
                for (unsigned r : {MAC1, MAC2, MAC3, IR1, IR2, IR3}) EXPECT_EQ(triple.get(r), single.get(r));
            }
        }
        EXPECT_EQ(triple.get(FLAG), flags);
    }
}

// A write keeps bits 12 to 30 and works bit 31 out again from the error bits. Bit 12 is not one of
// those and bit 13 is, hence 0x00001000 stays as written and 0x00002000 reads 0x80002000.
TEST(GteRegisters, FlagWriteRule) {
    Gte g;
    g.set({{FLAG, 0x00001000}});
    EXPECT_EQ(g.get(FLAG), 0x00001000u);
    g.set({{FLAG, 0x00002000}});
    EXPECT_EQ(g.get(FLAG), 0x80002000u);
    g.set({{FLAG, 0xFFFFFFFF}});
    EXPECT_EQ(g.get(FLAG), 0xFFFFF000u);
    // The written bit 31 is ignored and the low 12 bits are dropped, so nothing is left.
    g.set({{FLAG, 0x80000FFF}});
    EXPECT_EQ(g.get(FLAG), 0u);
    // Every command starts from a clear FLAG.
    g.set({{FLAG, 0x7FFFF000}});
    g.run(0x1400006);
    EXPECT_EQ(g.get(FLAG), 0u);
}

TEST(GteRegisters, ColourPackingAndLeadingBits) {
    Gte g;
    // Each 5-bit field becomes field * 0x80 in its IR, 31 * 0x80 = 0xF80, and bit 15 is lost.
    g.set({{IRGB, 0xFFFF}});
    EXPECT_EQ(g.get(IR1), 0xF80u);
    EXPECT_EQ(g.get(IR2), 0xF80u);
    EXPECT_EQ(g.get(IR3), 0xF80u);
    EXPECT_EQ(g.get(IRGB), 0x7FFFu);
    EXPECT_EQ(g.get(ORGB), 0x7FFFu);
    g.set({{IR1, 0x1000}, {IR2, (uint32_t)-5}, {IR3, 0x100}});
    // Packing divides by 0x80 and bounds to 0..31: 0x1000 gives 32, held at 31; -5 gives 0; 0x100
    // gives 2, which in the third field is 0x800.
    EXPECT_EQ(g.get(ORGB), 0x081Fu);
    EXPECT_EQ(g.get(IRGB), 0x081Fu);
    g.set({{ORGB, 0x1234}});  // dropped
    EXPECT_EQ(g.get(ORGB), 0x081Fu);

    // LZCR counts the leading bits equal to the sign bit, zeros or ones, so the range is 1 to 32:
    // 0xFFFF0000 gives 16 and both 0 and 0xFFFFFFFF give 32.
    const std::pair<uint32_t, uint32_t> lz[] = {{0, 32},          {1, 31},          {0xFFFFFFFF, 32},
                                                {0x40000000, 1},  {0x00FF0000, 8},  {0xFFFF0000, 16},
                                                {0x80000000, 1},  {0x7FFFFFFF, 1}};
    for (auto [v, n] : lz) {
        g.set({{LZCS, v}});
        EXPECT_EQ(g.get(LZCR), n) << std::hex << v;
        g.set({{LZCR, 99}});  // dropped, recalculated
        EXPECT_EQ(g.get(LZCR), n);
        EXPECT_EQ(g.get(LZCS), v);
    }
}

TEST(GteRegisters, HalfwordFormsAndFifoWrites) {
    Gte g;
    // The upper halves hold junk that must not survive: VZ0 and IR0 come back sign-extended, OTZ
    // and SZ2 zero-extended.
    g.set({{VZ0, 0x12348000}, {OTZ, 0xFFFF9000}, {SZ2, 0xABCDEF01}, {IR0, 0x0001FFFF}});
    EXPECT_EQ(g.get(VZ0), 0xFFFF8000u);
    EXPECT_EQ(g.get(OTZ), 0x9000u);
    EXPECT_EQ(g.get(SZ2), 0xEF01u);
    EXPECT_EQ(g.get(IR0), 0xFFFFFFFFu);
    g.set({{RT4, 0x00017FFF}, {ZSF3, 0x8001}, {TRX, 0x89ABCDEF}, {H, 0x8000}});
    EXPECT_EQ(g.get(RT4), 0x7FFFu);
    EXPECT_EQ(g.get(ZSF3), 0xFFFF8001u);
    EXPECT_EQ(g.get(TRX), 0x89ABCDEFu);
    // H reads back sign-extended although the division takes it as unsigned, as the H 0x8000 case
    // of RtpsVectors shows.
    EXPECT_EQ(g.get(H), 0xFFFF8000u);

    g.set({{SXY0, 1}, {SXY1, 2}, {SXY2, 3}});
    EXPECT_EQ(g.get(SXYP), 3u);
    // A write to SXYP pushes: 1 drops out, 2 and 3 move down, and 4 becomes SXY2, which SXYP
    // mirrors.
    g.set({{SXYP, 4}});
    EXPECT_EQ(g.get(SXY0), 2u);
    EXPECT_EQ(g.get(SXY1), 3u);
    EXPECT_EQ(g.get(SXY2), 4u);
    EXPECT_EQ(g.get(SXYP), 4u);

    // Indices past 31 read 0 and are ignored.
    CPUState before = g.cpu;
    gte_write_data(&g.cpu, 32, 0xFFFFFFFF);
    gte_write_ctrl(&g.cpu, 200, 0xFFFFFFFF);
    // Compares the whole CPU state, so a stray write outside the register array would show too.
    EXPECT_EQ(std::memcmp(&before, &g.cpu, sizeof before), 0);
    EXPECT_EQ(gte_read_data(&g.cpu, 32), 0u);
    EXPECT_EQ(gte_read_ctrl(&g.cpu, 255), 0u);
}

TEST(GteRegisters, CanonicalizeLoadedWords) {
    CPUState cpu;
    std::memset(&cpu, 0, sizeof cpu);
    // With i below 64 bit 15 stays set and the upper half is never 0 or 0xFFFF, so both the
    // sign-extending and the zero-extending rule have something to change in each word they cover.
    for (unsigned i = 0; i < 64; ++i) cpu.gte[i] = 0xA5A5F0F0u ^ (i * 0x01010101u);
    cpu.gte[63] = 0x00002000;  // FLAG is left as it is
    gte_canonicalize_cpu_state(&cpu);
    // VZ0 to VZ2 and IR0 to IR3 are signed halves; the next loop takes the unsigned OTZ and SZ0 to
    // SZ3.
    for (unsigned i : {1u, 3u, 5u, 8u, 9u, 10u, 11u}) EXPECT_EQ(cpu.gte[i], (uint32_t)(int32_t)(int16_t)cpu.gte[i]);
    for (unsigned i : {7u, 16u, 17u, 18u, 19u}) EXPECT_EQ(cpu.gte[i] >> 16, 0u);
    // Control numbers of the lone halves: the last entry of each matrix, H, DQA, ZSF3 and ZSF4.
    for (unsigned i : {4u, 12u, 20u, 26u, 27u, 29u, 30u})
        EXPECT_EQ(cpu.gte[32 + i], (uint32_t)(int32_t)(int16_t)cpu.gte[32 + i]);
    EXPECT_EQ(cpu.gte[15], cpu.gte[14]);
    EXPECT_EQ(cpu.gte[28], Kelvane::GTE::gte_orgb_of((int16_t)cpu.gte[9], (int16_t)cpu.gte[10], (int16_t)cpu.gte[11]));
    EXPECT_EQ(cpu.gte[29], cpu.gte[28]);
    EXPECT_EQ(cpu.gte[31], Kelvane::GTE::gte_lzcr_of((int32_t)cpu.gte[30]));
    EXPECT_EQ(cpu.gte[63], 0x00002000u);

    // A command packs the same canonical words back.
    uint32_t words[64];
    std::memcpy(words, cpu.gte, sizeof words);
    Kelvane::GTE::GTEState s;
    std::memset(&s, 0, sizeof s);
    Kelvane::GTE::gte_unpack(words, &s);
    Kelvane::GTE::gte_pack(&s, words);
    // Covers words 0 to 62; FLAG, word 63, is left out.
    EXPECT_EQ(std::memcmp(words, cpu.gte, 63 * 4), 0);
}

// A register write keeps canonical words canonical with no pass over all of
// them: only the written register and the words that mirror it change, and a
// write leaves the words the whole canonical form would.
TEST(GteRegisters, WritesKeepTheWordsCanonical) {
    struct Case {
        unsigned reg;
        uint32_t value;
        std::initializer_list<unsigned> moved;  // words besides reg the write may change
    };
    const Case cases[] = {
        {VZ0, 0x1234F00Du, {}},          {IR0, 0xFFFF8001u, {}},          {IR1, 0x00017FFFu, {IRGB, ORGB}},
        {IR3, 0xABCD0F80u, {IRGB, ORGB}}, {OTZ, 0xFFFF1234u, {}},         {SZ2, 0x8000FFFFu, {}},
        {SXY2, 0x00400030u, {SXYP}},     {SXYP, 0x11112222u, {SXY0, SXY1, SXY2}},
        {IRGB, 0xFFFF7FFFu, {IR1, IR2, IR3, ORGB}}, {ORGB, 0x12345678u, {IRGB}},
        {LZCS, 0xFFF00000u, {LZCR}},     {LZCR, 0x5u, {}},                {MAC2, 0x80000001u, {}},
        {RT4, 0x00018000u, {}},          {H, 0xFFFF9000u, {}},            {DQA, 0x0001FFFFu, {}},
        {ZSF4, 0x7FFF8000u, {}},         {TRX, 0x80000000u, {}},          {FLAG, 0xFFFFFFFFu, {}},
    };
    for (const Case& c : cases) {
        CPUState cpu;
        std::memset(&cpu, 0, sizeof cpu);
        for (unsigned i = 0; i < 64; ++i) cpu.gte[i] = 0x5A5AC3C3u ^ (i * 0x02040810u);
        // The write has to start from canonical words, or the comparison below would pick up
        // leftovers of the fill pattern.
        gte_canonicalize_cpu_state(&cpu);
        uint32_t before[64];
        std::memcpy(before, cpu.gte, sizeof before);
        if (c.reg < C) gte_write_data(&cpu, uint8_t(c.reg), c.value);
        else gte_write_ctrl(&cpu, uint8_t(c.reg - C), c.value);
        uint32_t canon[64];
        std::memcpy(canon, cpu.gte, sizeof canon);
        CPUState again = cpu;
        // A whole pass over the result must change nothing, which shows that the single write had
        // already updated its mirrors.
        gte_cpu_canonicalize_backing(&again);
        EXPECT_EQ(std::memcmp(again.gte, canon, sizeof canon), 0) << c.reg;
        for (unsigned i = 0; i < 64; ++i) {
            // The list allows a change and does not demand one: a mirror may happen to keep its
            // value.
            bool may = i == c.reg;
            for (unsigned m : c.moved) may = may || m == i;
            if (!may) {
                EXPECT_EQ(cpu.gte[i], before[i]) << c.reg << " moved word " << i;
            }
        }
    }
    // IR1-IR3 read as their 16 bits where ORGB is worked out, whatever the
    // words above them hold.
    CPUState cpu;
    std::memset(&cpu, 0, sizeof cpu);
    // Stored straight into the array to bypass the write path, so IR2 keeps junk above its 16 bits
    // while the two writes below work ORGB out.
    cpu.gte[IR2] = 0x00010100u;
    gte_write_data(&cpu, IR3, 0xFFFFF000u);
    gte_write_data(&cpu, IR1, 0x00010200u);
    EXPECT_EQ(gte_read_data(&cpu, ORGB), Kelvane::GTE::gte_orgb_of(0x200, 0x100, -0x1000));
    EXPECT_EQ(gte_read_data(&cpu, IRGB), gte_read_data(&cpu, ORGB));
}

TEST(GteDivision, TableMatchesClosedFormula) {
    const uint8_t* t = Kelvane::GTE::gte_div_table();
    for (int i = 0; i < 257; ++i) {
        // Rounds 0x20000 / (i + 0x100) to nearest and takes off 0x101: entry 0 is 512 - 257 = 255
        // and entry 255 is 0. Entry 256 comes to -1, which the next line raises to 0.
        int expected = (0x40000 / (i + 0x100) + 1) / 2 - 0x101;
        if (expected < 0) expected = 0;
        EXPECT_EQ(t[i], expected) << i;
    }
    EXPECT_EQ(t[256], t[255]);
}

TEST(GteDivision, QuotientStaysNearTheExactRatio) {
    for (uint32_t sz = 1; sz <= 0xFFFF; sz += 7) {
        for (uint32_t h : {1u, 100u, 1000u, 0x7FFFu, 0x8000u, 0xFFFFu}) {
            // From H = 2 * SZ on the division overflows and gives its clamp value instead of a
            // ratio.
            if (h >= sz * 2) continue;
            const int64_t q = Kelvane::GTE::gte_divide(h, sz);
            // H * 0x10000 / SZ rounded to nearest: doubled first, then (n + 1) / 2. It needs 64
            // bits, since 0xFFFF * 0x20000 does not fit in 32.
            int64_t exact = ((int64_t)h * 0x20000 / sz + 1) / 2;
            if (exact > 0x1FFFF) exact = 0x1FFFF;
            // The table-based result may be off by a few units in the last place. ASSERT ends the
            // test at the first miss, so one bad table entry does not flood the log.
            ASSERT_LE(std::llabs(q - exact), 3) << h << "/" << sz;
        }
    }
}

TEST(GteCommands, UnimplementedFunctionsHaltWithAReport) {
    // The low six bits choose the function, here 0x00, 0x02 and 0x3C; the upper bits of the third
    // do not make it valid.
    for (uint32_t command : {0x0000000u, 0x0000002u, 0x180003Cu}) {
        Gte g;
        const std::string msg = kelvane_test::fatal_message_of([&] { g.run(command); });
        EXPECT_NE(msg.find("unimplemented command"), std::string::npos) << msg;
    }
    for (uint32_t fn : {0x01u, 0x06u, 0x0Cu, 0x10u, 0x11u, 0x12u, 0x13u, 0x14u, 0x16u, 0x1Bu, 0x1Cu,
                        0x1Eu, 0x20u, 0x28u, 0x29u, 0x2Au, 0x2Du, 0x2Eu, 0x30u, 0x3Du, 0x3Eu, 0x3Fu}) {
        Gte g;
        // An empty message means the command ran to its end. Bare function numbers are used, so sf
        // and lm are clear.
        EXPECT_EQ(kelvane_test::fatal_message_of([&] { g.run(fn); }), "") << fn;
    }
}

TEST(GteCommands, ExecuteMarksTheGteBusy) {
    Gte g;
    g.run(0x0280030);
    const uint64_t after_rtpt = g.cpu.gte_ready_cycle;
    // Executing does not advance the guest clock itself; it only records when the result will be
    // ready.
    EXPECT_EQ(after_rtpt, psx_get_cycle_count() + psx_gte_cmd_latency(0x0280030));
    EXPECT_GT(psx_gte_cmd_latency(0x0280030), psx_gte_cmd_latency(0x1400006));
    psx_hle_gte_execute(&g.cpu, 0x0280030);
    EXPECT_EQ(g.cpu.gte_ready_cycle, after_rtpt);
}

int s_hook_calls = 0;
int projection_hook(CPUState* cpu, uint32_t) {
    ++s_hook_calls;
    // Writes the register word directly, 32 + 7 being TRZ in cpu.gte[], before the projection
    // reads it.
    cpu->gte[32 + 7] = 1000;  // TRZ for this command only
    return 1;
}

TEST(GteCommands, ProjectionHookChangesOneCommandOnly) {
    Gte g;
    g.set(k_rt_identity);
    g.set({{H, 1000}});
    // The counter is a global and would keep its count if the test were repeated in one process.
    s_hook_calls = 0;
    g_psx_projection_command = projection_hook;
    g.run(0x0180001);
    g.run(0x1400006);  // not a projection: no hook
    // The hook pointer is global, so it must be cleared before the test ends or later projections
    // would call it.
    g_psx_projection_command = nullptr;
    EXPECT_EQ(s_hook_calls, 1);
    // V0 is all zero, so the depth is the hook's TRZ alone. TRZ then reads 0 again: the change
    // lasted for the one command.
    EXPECT_EQ(g.get(SZ3), 1000u);
    EXPECT_EQ(g.get(TRZ), 0u);
}

// Every command on register files drawn from a fixed sequence (full words,
// small values and the edges, so the flags and saturations all turn up): the
// words each leaves hash to the figure the arithmetic has always given.
TEST(GteCommands, EveryCommandKeepsItsResultsOnDrawnRegisters) {
    static const uint8_t k_functions[] = {0x01, 0x06, 0x0C, 0x10, 0x11, 0x12, 0x13, 0x14, 0x16, 0x1B, 0x1C,
                                          0x1E, 0x20, 0x28, 0x29, 0x2A, 0x2D, 0x2E, 0x30, 0x3D, 0x3E, 0x3F};
    uint64_t rng = 0x9E3779B97F4A7C15ull;
    auto next = [&rng]() {
        rng ^= rng << 13;
        rng ^= rng >> 7;
        rng ^= rng << 17;
        return (uint32_t)(rng >> 16);
    };
    auto draw = [&next]() -> uint32_t {
        const uint32_t kind = next() % 8, v = next();
        switch (kind) {
            case 0: return v;
            case 1: return v & 0x00FF00FFu;
            case 2: return (uint32_t)(int32_t)(int16_t)v;
            case 3: return v & 0x0FFF0FFFu;
            case 4: return (next() & 1) ? 0x7FFF7FFFu : 0x80008000u;
            case 5: return (uint32_t)(int32_t)(int8_t)v * 0x10001u;
            default: return v & 0x03FF03FFu;
        }
    };
    uint64_t hash = 0xCBF29CE484222325ull;
    for (int file = 0; file < 1500; ++file) {
        for (uint8_t fn : k_functions) {
            Gte g;
            for (unsigned i = 0; i < 32; ++i) gte_write_ctrl(&g.cpu, (uint8_t)i, draw());
            for (unsigned i = 0; i < 32; ++i)
                if (i != SXYP) gte_write_data(&g.cpu, (uint8_t)i, draw());
            const uint32_t command = fn | (next() & 0x1FFFFC0u);
            g.run(command);
            for (unsigned i = 0; i < 64; ++i) {
                hash ^= g.cpu.gte[i];
                hash *= 0x100000001B3ull;
            }
        }
    }
    EXPECT_EQ(hash, 0xD5A93CB7EE629E0Cull);
}

TEST(GteCommands, WholeCommandWrappersMatchExecute) {
    Gte g;
    g.set(k_rt_identity);
    g.set(k_projection);
    g.set({{VXY0, xy(100, 50)}, {VZ0, 400}});
    Kelvane::GTE::GTEState s;
    std::memset(&s, 0, sizeof s);
    // Unpacked before g runs the command, so both paths start from the same registers.
    Kelvane::GTE::gte_unpack(g.cpu.gte, &s);
    // The wrapper returns the FLAG value. The inputs are those of the division overflow case, so
    // bits 17 and 31 are expected.
    EXPECT_EQ(Kelvane::GTE::gte_rtps(&s, 0x0180001), 0x80020000u);
    g.run(0x0180001);
    EXPECT_EQ(g.get(FLAG), 0x80020000u);
    EXPECT_EQ((uint16_t)s.SXY2.x | ((uint32_t)(uint16_t)s.SXY2.y << 16), g.get(SXY2));

    Kelvane::GTE::gte_mtc2(&s, IRGB, 0xFFFF);
    EXPECT_EQ(Kelvane::GTE::gte_mfc2(&s, IR2), 0xF80u);
    // The control calls take the bare number, 26 for H, without the offset C.
    Kelvane::GTE::gte_ctc2(&s, 26, 0x8000);
    EXPECT_EQ(Kelvane::GTE::gte_cfc2(&s, 26), 0xFFFF8000u);
    // The unpacked state holds H as positive 0x8000; the sign extension appears only when it is
    // read as a register.
    EXPECT_EQ(s.H, 0x8000);
}

}  // namespace
