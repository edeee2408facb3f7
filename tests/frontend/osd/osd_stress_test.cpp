// The emulation thread pushes while a presenting thread takes images: every
// image the presenter sees must be one the state could have produced whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "frontend/osd/osd_panel.h"
#include "runtime/host/host_osd.h"

using namespace Kelvane;

namespace {

// Draws into a buffer of the largest panel size, then cuts it to the w * h pixels in use, so that
// comparing two vectors compares just the drawn image.
std::vector<uint32_t> compose(const std::string& text) {
    std::vector<uint32_t> px(k_osd_panel_max_w * k_osd_panel_max_h);
    int w = 0, h = 0;
    osd_compose_panel(text.c_str(), px.data(), &w, &h);
    px.resize(size_t(w) * size_t(h));
    return px;
}

}  // namespace

TEST(OsdStress, PresenterNeverSeesATornPanelOrBar) {
    host_osd_power_on_reset();
    // Same-sized texts: a torn copy would mix glyphs of two of them.
    const std::string texts[] = {std::string(63, 'A'), std::string(63, 'B'), std::string(63, 'o')};
    std::vector<std::vector<uint32_t>> panels;
    for (const auto& t : texts) panels.push_back(compose(t));
    std::vector<std::vector<uint32_t>> bars;
    // One bar for each level from 0 to 100, 101 in all, which covers every value that i % 101 can
    // ask for below.
    for (int p = 0; p <= 100; ++p) {
        std::vector<uint32_t> px(k_osd_bar_w * k_osd_bar_h);
        osd_compose_volume_bar(p, px.data());
        bars.push_back(px);
    }

    std::atomic<bool> stop{false};
    std::atomic<int> pushes{0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    std::thread emulation([&] {
        // Stops after 200000 rounds or 1.5 seconds, whichever comes first, so a slow machine does
        // not stretch the test.
        for (int i = 0; i < 200000 && std::chrono::steady_clock::now() < deadline; ++i) {
            host_osd_push(texts[i % 3].c_str(), 60000);
            // The intervals 7, 11 and 13 share no factor, so the calls fall together in changing
            // combinations. All of them coincide at i = 0 and then every 1001 rounds.
            if (i % 7 == 0) host_osd_show_volume(i % 101, 60000);
            if (i % 11 == 0) host_volume_adjust(i % 2 ? 3 : -3);
            if (i % 13 == 0) host_osd_set_status(i % 2 ? "status" : nullptr);
            // Relaxed order is enough for a plain count that is read after the join.
            pushes.fetch_add(1, std::memory_order_relaxed);
        }
        stop = true;
    });

    std::vector<uint32_t> px(k_osd_panel_max_w * k_osd_panel_max_h);
    std::vector<uint32_t> vol(k_osd_bar_w * k_osd_bar_h);
    int checked = 0, bad = 0;
    while (!stop.load()) {
        host_osd_needs_present();
        int w = 0, h = 0;
        if (host_osd_image_copy(px.data(), int(px.size()), &w, &h)) {
            // The buffer keeps pixels of earlier images past w * h, so only the part just written
            // is compared.
            const std::vector<uint32_t> got(px.begin(), px.begin() + size_t(w) * size_t(h));
            bool known = false;
            // A whole image of any of the three texts passes, since which one is current depends
            // on timing. The status text is not among them, so a panel showing it would count as
            // bad.
            for (const auto& p : panels) known = known || p == got;
            bad += !known;
            ++checked;
        }
        if (host_osd_volume_image_copy(vol.data(), int(vol.size()), &w, &h)) {
            bool known = false;
            for (const auto& b : bars) known = known || b == vol;
            bad += !known;
        }
        // Runs the pointer form against the pushes too; its pixels are not compared.
        const uint32_t* p = nullptr;
        host_osd_image(&p, &w, &h);
        host_osd_present_done();
        host_volume_get();
    }
    emulation.join();
    EXPECT_GT(pushes.load(), 0);
    // Without this, a run in which no panel was copied would pass with zero bad images.
    EXPECT_GT(checked, 0);
    EXPECT_EQ(0, bad);
    host_osd_power_on_reset();
}
