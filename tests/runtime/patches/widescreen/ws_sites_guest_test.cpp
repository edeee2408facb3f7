// A guest program's own screen test at a configured site, run through the
// interpreter: native wide 16:9 keeps the object in the right margin that the
// 4:3 picture culls, and the same instruction elsewhere stays plain.
#include "tests/runtime/core/cpu/interp_harness.h"

#include "runtime/patches/site_patches.h"
#include "runtime/patches/widescreen/ws_sites.h"
#include "tests/runtime/patches/widescreen/ws_test_support.h"

namespace {

constexpr uint32_t k_site_word = 0x29090140u;  // slti t1, t0, 320

class WsGuestCull : public interp_test::InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        ws_test::display();
        ws_test::set_frame(2000);
        gpu_ws_set_full_2d(1);
    }
    // Address of the site instruction in the loaded program.
    uint32_t find_site(uint32_t entry) {
        for (uint32_t a = entry; a < entry + 0x100; a += 4)
            if (interp_test::ram_word(a) == k_site_word) return a;
        ADD_FAILURE() << "site instruction not found";
        return 0;
    }
    struct Result {
        uint32_t right, plain_right, inner, drawn;
    };
    Result run_program(int32_t num, int32_t den, bool configure_site) {
        const uint32_t entry = load_guest("ws_screen_cull");
        gpu_ws_configure(num, den, 0, 0, 2);
        if (configure_site) {
            const uint32_t site = find_site(entry) | 0x20000000u;  // the uncached alias names the same site
            gpu_ws_set_explicit_cull_sites(nullptr, 0, &site, 1, nullptr, 0);
        }
        EXPECT_TRUE(run(entry)) << "stopped at 0x" << std::hex << cpu.pc;
        return {result(0), result(1), result(2), result(3)};
    }
};

TEST_F(WsGuestCull, NativeWideKeepsTheMarginObjectThat43Culls) {
    const Result wide = run_program(16, 9, true);
    EXPECT_EQ(psx_ws_x_margin(), 53);
    EXPECT_EQ(wide.right, 1u) << "x = 340 lies in the 53-pixel right margin";
    EXPECT_EQ(wide.plain_right, 0u) << "the same test away from the site";
    EXPECT_EQ(wide.inner, 1u);
    EXPECT_EQ(wide.drawn, 2u);

    const Result narrow = run_program(4, 3, true);
    EXPECT_EQ(narrow.right, 0u) << "4:3 culls it";
    EXPECT_EQ(narrow.inner, 1u);
    EXPECT_EQ(narrow.drawn, 1u);
}

TEST_F(WsGuestCull, WithoutTheSiteWideScreenRunsThePlainTest) {
    const Result r = run_program(16, 9, false);
    EXPECT_EQ(psx_ws_interp_sites_configured(), 0);
    EXPECT_EQ(r.right, 0u);
    EXPECT_EQ(r.plain_right, 0u);
    EXPECT_EQ(r.drawn, 1u);
}

// A mod-selected immediate reaches the interpreted instruction; selector 0
// runs the guest's own immediate.
TEST_F(WsGuestCull, ModImmediateReplacesTheInterpretedOperand) {
    using namespace interp_test::mips;
    const uint32_t code = 0x80030000u, word = addiu(2, 0, 10);
    interp_test::put_words(code, {word, jr(31), nop()});
    PSXModImmediateSite site{};
    site.phys = code;
    site.word = word;
    site.slot = 3;
    site.value_count = 2;
    site.values[0] = 77;
    site.values[1] = 0xFFFF;
    psx_mod_immediate_set_sites(&site, 1);
    struct Case {
        uint32_t selector, v0;
    } cases[] = {{0, 10}, {1, 77}, {2, 0xFFFFFFFFu}, {3, 10}};
    for (const Case& c : cases) {
        psx_mod_immediate_begin_activation();
        psx_mod_set_immediate_selector(3, c.selector);
        psx_mod_immediate_end_activation();
        cpu.gpr[2] = 0x1234;
        ASSERT_TRUE(run(code)) << c.selector;
        EXPECT_EQ(cpu.gpr[2], c.v0) << "selector " << c.selector;
    }
}

}  // namespace
