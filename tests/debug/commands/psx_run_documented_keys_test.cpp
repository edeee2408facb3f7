// Every command of the reference table, asked of a running psx-run: each key
// its row names is in its reply. Keys that follow a list's name in the row are
// its entries' keys, so an empty list excuses them; commands a headless run
// cannot serve must say so with "ok":false.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "debug/server/debug_command_reference.h"
#include "debug/server/debug_server_core.h"
#include "tests/debug/commands/guest_run.h"

namespace {

using debug_commands_test::ask;
using debug_commands_test::GuestRun;
using debug_commands_test::request;

// The key names of a row: the backquoted words.
std::vector<std::string> row_keys(const char* reply) {
    std::vector<std::string> keys;
    const std::string text = reply ? reply : "";
    for (size_t a = text.find('`'); a != std::string::npos; a = text.find('`', a + 1)) {
        const size_t b = text.find('`', a + 1);
        if (b == std::string::npos) break;
        const std::string word = text.substr(a + 1, b - a - 1);
        bool name = !word.empty();
        for (char c : word) name = name && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
        if (name && word != "ok") keys.push_back(word);
        a = b;
    }
    return keys;
}

// Keys of a reply text, and those whose value is an empty list or object.
void reply_keys(const std::string& text, std::set<std::string>* keys, std::set<std::string>* empty) {
    for (size_t q = text.find("\":"); q != std::string::npos; q = text.find("\":", q + 1)) {
        const size_t open = text.rfind('"', q - 1);
        if (open == std::string::npos) continue;
        const std::string key = text.substr(open + 1, q - open - 1);
        keys->insert(key);
        const std::string after = text.substr(q + 2, 2);
        if (after == "[]" || after == "{}") empty->insert(key);
    }
}

// Arguments that make a command answer in full (each string one request).
const std::map<std::string, std::vector<std::string>>& k_requests() {
    static const std::map<std::string, std::vector<std::string>> m = {
        {"gcp_ring", {"", "\"top\":4", "\"key\":\"pc\",\"top\":4"}},
        {"xlate", {"", "\"sub\":\"glyph\"", "\"sub\":\"reload\"", "\"sub\":\"vpatch\"", "\"sub\":\"todo\""}},
        {"latency", {"\"raw\":1"}},
        {"read_ram", {"\"addr\":\"80010000\",\"len\":4"}},
        {"dump_ram", {"\"addr\":\"80010000\",\"len\":4"}},
        {"write_ram", {"\"addr\":\"801FF000\",\"val\":\"5\""}},
        {"mem_words", {"\"addr\":\"80010002\",\"count\":2"}},
        {"ws_margin", {"\"value\":-1"}},
        {"ws_hud_mode", {"\"tag_rects\":0"}},
        {"ws_aspect", {"\"num\":4,\"den\":3"}},
        {"display_aspect", {"\"num\":4,\"den\":3"}},
        {"ws_census", {"\"action\":\"off\"", "\"start\":1,\"end\":2,\"out\":\"walk_census.csv\""}},
        {"stereo_dump", {"\"path\":\"walk_stereo.bin\""}},
        {"render_pass_dump", {"\"path\":\"walk_rp.bin\""}},
        {"fntrace_arm", {"\"target\":\"80010000\""}},
        {"watch", {"\"addr\":\"80010000\""}},
        {"unwatch", {"\"addr\":\"80010000\""}},
        {"wtrace_arm", {"\"lo\":\"10\",\"hi\":\"20\""}},
        {"wtrace_add", {"\"lo\":\"10\",\"hi\":\"20\""}},
        {"wtrace_disarm", {"\"slot\":0"}},
        {"wtrace_del", {"\"slot\":1"}},
        {"wtrace_range", {"\"lo\":\"10\",\"hi\":\"20\""}},
        {"cyc_watch", {"\"pc\":\"80010000\""}},
        {"pc_probe_arm", {"\"pcs\":\"0x80010000\""}},
        {"rtrace_arm", {"\"lo\":\"1F801070\",\"hi\":\"1F801074\""}},
        {"set_input", {"\"buttons\":\"FFFF\"", "\"buttons\":\"FFFF\",\"port\":2"}},
        {"press", {"\"buttons\":65535", "\"buttons\":65535,\"port\":2"}},
        {"input_route_append", {"\"frames\":1,\"buttons\":65535"}},
        {"input_route_start", {"\"at_frame\":0"}},
        {"turbo", {"\"enabled\":0"}},
        {"dirty_break_range", {"\"lo\":\"10\",\"hi\":\"20\""}},
        {"get_frame", {"\"frame\":$HIST"}},
        // Frames far past any the run reaches, however fast it runs meanwhile: "available" false.
        {"frame_range", {"\"start\":$HIST,\"end\":$AHEAD", "\"start\":2000000000,\"end\":2000000001"}},
        {"frame_timeseries", {"\"start\":$HIST,\"end\":$HIST"}},
        {"read_frame_ram", {"\"frame\":$HIST,\"addr\":\"80000000\",\"len\":4"}},
        {"set_snapshot", {"\"slot\":0,\"addr\":\"80000000\""}},
        {"host_osd_shot", {"\"path\":\"walk_osd.png\""}},
        {"display_ring_get", {"\"frame\":$RING,\"path\":\"walk_ring.png\""}},
        {"display_ring_aux", {"\"frame\":$RING,\"path\":\"walk_ring.bin\""}},
        {"video_set", {"\"internal_resolution\":1"}},
        {"gpu_frame_dump", {"\"frame\":$HIST"}},
        {"overlay_native_event_granularity", {"\"mode\":\"normal\""}},
        {"sio_trace_window", {"\"seq\":0"}},
        {"sio_pc_window", {"\"byte_seq\":0"}},
        {"sio_ctrl_reg_window", {"\"byte_seq\":0"}},
        {"restore_trace_window", {"\"byte_seq\":0"}},
        {"sio_irq_window", {"\"byte_seq\":0"}},
        {"unknown_dispatch_log", {"", "\"tail\":4"}},
        {"callret_watch", {"", "\"lo\":\"80010010\",\"hi\":\"80010000\""}},
        {"savestate", {"\"slot\":0,\"op\":\"save\""}},
        {"hle_dump", {"", "\"tail\":4"}},
        {"card_buffer_dump", {"\"slot\":0,\"len\":16"}},
    };
    return m;
}

// Refused by a headless software run (no window, no GL, no wide surface, no
// disc roster, no mods, nothing of that kind recorded), or refused always.
const std::set<std::string> k_refused = {
    "pgxp_store_ring", "ws_aspect_cone_site", "mod_cmd",        "present_image_ring_get", "window_size",
    "debug_key",       "host_key",            "host_button",    "host_mouse",             "frame_perf",
    "gl_fbo_peek",     "gl_vram_diff",        "audio_wav",      "pause",                  "continue",
    "step",            "run_to_frame",        "present_shot",   "wide_full",              "dynres_force",
    "dynres_check",    "screenshot_wide_hires", "wide_shot",    "disc_select",            "overlay_static_entries",
};

std::string with(const std::string& args, const std::string& mark, const std::string& value) {
    std::string s = args;
    for (size_t at = s.find(mark); at != std::string::npos; at = s.find(mark)) s.replace(at, mark.size(), value);
    return s;
}

TEST(PsxRunDocumentedKeys, EveryReplyHoldsTheKeysItsRowNames) {
    GuestRun run("gpu_demo", {}, {"--memcard-dir", "."});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.frames(3));
    // A snapshot region, so the frames recorded from now on hold RAM to read.
    ask(run.port(), "{\"cmd\":\"set_snapshot\",\"id\":1,\"slot\":0,\"addr\":\"80000000\"}");
    ASSERT_TRUE(run.frames(8));
    int walked = 0;
    for (const PsxDebugCommand* c = g_commands; c->name; ++c) {
        const std::string name = c->name;
        if (name == "quit") continue;  // last, below
        SCOPED_TRACE(name);
        const DebugCommandDoc* doc = debug_command_doc(c->name);
        ASSERT_NE(doc, nullptr);
        const auto found = k_requests().find(name);
        const std::vector<std::string> variants = found == k_requests().end() ? std::vector<std::string>{""} : found->second;
        std::string text;
        bool refused = false;
        for (const std::string& v : variants) {
            std::string args = v;
            if (args.find("$HIST") != std::string::npos || args.find("$AHEAD") != std::string::npos) {
                // The run goes on while the walk asks: the newest frame held now, not at the walk's start.
                const int now = int(ask(run.port(), "{\"cmd\":\"history\",\"id\":1}")["newest"].num);
                args = with(with(args, "$HIST", std::to_string(now)), "$AHEAD", std::to_string(now + 100));
            }
            const bool ring = args.find("$RING") != std::string::npos;
            const std::string asked = args;
            std::string reply;
            // The display ring holds the last 64 frames: its newest one, asked just before. A busy
            // machine can let the run pass 64 more between the two asks; then both are asked again.
            for (int attempt = 0; attempt < 20; ++attempt) {
                if (ring) {
                    const json_lite::Value stats = ask(run.port(), "{\"cmd\":\"display_ring_stats\",\"id\":1}");
                    args = with(asked, "$RING", std::to_string(int(stats["newest_frame"].num)));
                }
                reply = request(run.port(), "{\"cmd\":\"" + name + "\",\"id\":7" + (args.empty() ? "" : "," + args) + "}");
                if (!ring || reply.find("frame not in display ring") == std::string::npos) break;
            }
            json_lite::Value parsed;
            ASSERT_TRUE(json_lite::parse(reply, &parsed)) << args << " -> " << reply.substr(0, 300);
            refused = refused || !parsed["ok"].b;
            if (!k_refused.count(name)) {
                EXPECT_TRUE(parsed["ok"].b) << args << " -> " << reply.substr(0, 300);
            }
            text += reply;
        }
        // Pictures and dumps the commands wrote would refuse the next ones of the same name.
        for (const auto& e : std::filesystem::directory_iterator(run.dir()))
            if (e.is_regular_file() && e.path().extension() != ".mcd" && e.path().extension() != ".txt" &&
                e.path().filename() != "psx_last_run_report.json")
                std::filesystem::remove(e.path());
        ++walked;
        if (k_refused.count(name)) {
            EXPECT_TRUE(refused) << "served now: hold it to its row " << text.substr(0, 300);
            continue;
        }
        std::set<std::string> keys, empty;
        reply_keys(text, &keys, &empty);
        bool past_empty_list = false;
        for (const std::string& k : row_keys(doc->reply)) {
            if (empty.count(k)) past_empty_list = true;
            if (!past_empty_list) {
                EXPECT_TRUE(keys.count(k)) << "`" << k << "` missing from " << text.substr(0, 400);
            }
        }
    }
    EXPECT_EQ(walked, debug_commands_count() - 1);
    EXPECT_EQ(run.quit(), 0);  // the one command left: it ends the run
}

}  // namespace
