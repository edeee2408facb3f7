// The HD texture session: the one owner of the active texture pack. Configure
// builds and preloads a new session while the old one is still drawn with, and
// swaps it in only once everything has worked; a failure anywhere leaves the
// old session installed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <system_error>

#include "render/gl/draw/gl_hd_cache.h"
#include "render/gl/thread/gl_rth.h"
#include "render/hd_textures/hd_session_internal.h"
#include "render/hd_textures/pack_paths.h"

namespace fs = std::filesystem;

namespace hd_session {

SessionState g_hd;
SessionStamps g_hd_stamps;

void put_message(char* buffer, int size, const char* text) {
    if (buffer && size > 0) std::snprintf(buffer, size_t(size), "%s", text ? text : "");
}

void drop_compositions(Session& s) {
    s.composition_index.clear();
    s.composition_lru.clear();
    s.composition_bytes = 0;
}

namespace {

constexpr uint64_t k_preload_budget = 2048ull << 20;
constexpr unsigned k_preload_workers = 12;
constexpr size_t k_small_message = 256;

// Thrown for a step that fails with its own message.
struct Refusal {
    std::string message;
};

size_t message_size(int size) { return size > 0 ? size_t(size) : 0; }

bool entry_exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

bool ends_with(const std::string& text, const char* suffix) {
    const std::string s(suffix);
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

// The folder as a normal absolute path, so that its name and parent are real.
fs::path folder_of(const std::string& directory) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(directory), ec);
    if (ec) p = fs::path(directory);
    return texture_pack_folder_path(p);
}

bool hashes_ini_layout(const fs::path& folder) {
    return entry_exists(folder / "Hashes.ini") || entry_exists(folder.parent_path() / "Hashes.ini") ||
           ends_with(folder.filename().string(), "-texture-replacements");
}

void remove_session() {
    gl_renderer_set_hd_texture_mode(0);
    gl_renderer_clear_hd_texture_cache();
    g_hd.session.reset();
    ++g_hd_stamps.generation;
}

// Both packs share one cap of decoded pixels, the DuckStation pack first.
void preload(Session& s) {
    const auto start = std::chrono::steady_clock::now();
    DuckTexturePreloadReport duck{};
    const int duck_result = duck_texture_pack_preload(s.duck_pack, k_preload_budget, k_preload_workers, &duck);
    HdTexturePreloadStats hd{};
    int hd_result = 1;
    if (s.hd_pack) {
        const uint64_t left = duck.bytes > k_preload_budget ? 0 : k_preload_budget - duck.bytes;
        hd_result = hd_texture_pack_preload(s.hd_pack, left, k_preload_workers, &hd);
    }
    const long long images = (long long)duck.total + hd.images;
    if (images <= 0 && duck_result >= 0 && hd_result >= 0) return;
    const long long ms = (long long)(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         std::chrono::steady_clock::now() - start)
                                         .count() /
                                     1000000);
    const char* suffix = (duck_result < 0 || hd_result < 0)   ? " (preload error)"
                         : (duck_result == 1 && hd_result == 1) ? " (complete)"
                                                                 : " (partial)";
    std::printf("kelvane: texture pack: preloaded %d/%d images (%.1f MiB) in %lld ms%s; %d over the %u MiB preload "
                "cap, %d failed (%d worker errors); the rest decode on demand\n",
                int(duck.loaded) + hd.preloaded, int(images), double(duck.bytes + hd.bytes) / 1048576.0, ms, suffix,
                int(duck.over_cap) + hd.over_cap, unsigned(k_preload_budget >> 20), int(duck.failed) + hd.failed,
                int(duck.worker_errors) + hd.worker_errors);
    std::fflush(stdout);
}

// A reload of the same folder keeps what both packs know of VRAM.
void carry_tracking(Session& old, Session& fresh) {
    if (!duck_texture_pack_copy_tracking(fresh.duck_pack, old.duck_pack))
        throw Refusal{"Could not preserve texture-upload tracking during reload."};
    if (!old.hd_pack || !fresh.hd_pack) return;
    uint8_t* state = nullptr;
    uint64_t size = 0;
    if (!hd_texture_pack_tracking_state_save(old.hd_pack, &state, &size))
        throw Refusal{"Could not save Beetle texture-upload tracking during reload."};
    const int loaded = hd_texture_pack_tracking_state_load(fresh.hd_pack, state, size);
    std::free(state);
    if (!loaded) throw Refusal{"Could not restore Beetle texture-upload tracking during reload."};
    fresh.restage_rects = old.restage_rects;
}

void log_summary(const Session& s) {
    DuckTexturePackInfo duck{};
    duck_texture_pack_get_info(s.duck_pack, &duck);
    size_t replacements = size_t(duck.replacements), ambiguous = size_t(duck.ambiguous);
    HdTexturePackInfo hd{};
    if (s.hd_pack) {
        hd_texture_pack_get_info(s.hd_pack, &hd);
        replacements = size_t(hd.usable_keys);
        ambiguous = size_t(hd.duplicate_keys);
    }
    std::printf("kelvane: texture pack '%s': %zu replacements, %zu ambiguous, %zu ignored\n", s.root.c_str(),
                replacements, ambiguous, size_t(duck.ignored));
    std::fflush(stdout);
    if (duck.status && duck.status[0]) std::fprintf(stderr, "kelvane: texture pack: %s\n", duck.status);
    if (hd.notes && hd.notes[0]) std::fprintf(stderr, "kelvane: texture pack: %s\n", hd.notes);
}

// A folder that cannot be made is named in one sentence, not the library's
// raw text.
void make_pack_folder(const fs::path& folder, const char* role) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!ec) return;
    throw Refusal{std::string("The texture pack's ") + role + " folder " + folder.string() +
                  " cannot be used: " + ec.message() + "."};
}

// The dumps folder of the pack that `directory` names.
fs::path dumps_folder_of(const std::string& directory) {
    const fs::path folder = folder_of(directory);
    const fs::path root = texture_pack_is_replacements_folder(folder) ? folder.parent_path() : folder;
    return texture_pack_child(root, "dumps");
}

// Makes the dumps folder; "" when it is there, else the sentence that names it.
std::string dumps_folder_problem(const std::string& directory) {
    const fs::path folder = dumps_folder_of(directory);
    std::error_code ec;
    if (fs::exists(folder, ec) && !fs::is_directory(folder, ec))
        return "The texture pack's dumps folder " + folder.string() + " cannot be used: it is a file, not a folder.";
    fs::create_directories(folder, ec);
    if (!ec) return "";
    return "The texture pack's dumps folder " + folder.string() + " cannot be used: " + ec.message() + ".";
}

// Dumping refused for its folder alone: the pack stays on, the line names the path.
void refuse_dumping(Session& s, const std::string& problem) {
    s.dump = true;
    s.dump_failed = true;
    s.dump_message = problem;
    std::fprintf(stderr, "kelvane: texture pack: %s Dumping is off; the pack stays on.\n", problem.c_str());
    std::fflush(stderr);
}

int configure(const std::string& directory, bool replacements, bool dump, char* message, int size) {
    auto fresh = std::make_unique<Session>();
    fresh->root = directory;
    fresh->replacements = replacements;
    fresh->dump = dump;
    const fs::path folder = folder_of(directory);
    if (hashes_ini_layout(folder)) {
        if (!hd_texture_pack_create(directory.c_str(), &fresh->hd_pack, message, message_size(size))) return 0;
    } else {
        // The pack decides for itself: key-named images alone make one.
        char ignored[k_small_message];
        hd_texture_pack_create(directory.c_str(), &fresh->hd_pack, ignored, sizeof ignored);
    }
    if (!fresh->hd_pack) {
        const bool inner = texture_pack_is_replacements_folder(folder);
        const fs::path root = inner ? folder.parent_path() : folder;
        make_pack_folder(inner ? folder : texture_pack_child(root, "replacements"), "replacements");
    }
    if (!duck_texture_pack_create(directory.c_str(), &fresh->duck_pack, message, message_size(size))) return 0;
    // The dumps folder is made beside the replacements; only dumping needs it, so
    // a file of that name turns dumping off, not the pack.
    const std::string problem = !fresh->hd_pack || dump ? dumps_folder_problem(directory) : std::string();
    if (dump && !problem.empty()) refuse_dumping(*fresh, problem);
    const bool dumping = fresh->dump && !fresh->dump_failed;

    // Before the preload, so that a refusal here costs nothing.
    if (g_hd.session) {
        gl_renderer_clear_hd_texture_cache();
        char flush[k_small_message] = "";
        // Dumps the old pack cannot write are its own loss, not the new
        // session's: its end reports them once.
        if (duck_texture_pack_flush_dumps(g_hd.session->duck_pack, flush, sizeof flush) < 0) g_hd.session->dump_message = flush;
        if ((g_hd.session->replacements || g_hd.session->dump) && g_hd.session->root == fresh->root) carry_tracking(*g_hd.session, *fresh);
    }
    if (replacements) preload(*fresh);

    gl_renderer_set_hd_texture_mode(replacements || dumping ? 1 : 0);
    gl_renderer_clear_hd_texture_cache();
    g_hd.session = std::move(fresh);
    ++g_hd_stamps.generation;
    log_summary(*g_hd.session);
    return 1;
}

}  // namespace

}  // namespace hd_session

using namespace hd_session;

extern "C" int gpu_hd_textures_configure(const char* directory, int replacements, int dump, char* message, int size) {
    put_message(message, size, "");
    if (!directory || !directory[0]) {
        if (!replacements && !dump) {
            remove_session();
            return 1;
        }
        put_message(message, size, "Select an external texture-pack directory.");
        return 0;
    }
    try {
        // A copy first: the caller may pass the old session's own root.
        const std::string folder(directory);
        return configure(folder, replacements != 0, dump != 0, message, size);
    } catch (const Refusal& r) {
        put_message(message, size, r.message.c_str());
    } catch (const std::exception& e) {
        put_message(message, size, e.what());
    } catch (...) {
        put_message(message, size, "texture-pack configuration failed");
    }
    return 0;
}

extern "C" int gpu_hd_textures_reload(char* message, int size) {
    put_message(message, size, "");
    if (!g_hd.session) {
        put_message(message, size, "No texture-pack session is active.");
        return 0;
    }
    try {
        const std::string root = g_hd.session->root;
        return gpu_hd_textures_configure(root.c_str(), g_hd.session->replacements ? 1 : 0, g_hd.session->dump ? 1 : 0, message,
                                         size);
    } catch (const std::exception& e) {
        put_message(message, size, e.what());
        return 0;
    }
}

extern "C" void gpu_hd_textures_shutdown(void) { remove_session(); }

extern "C" void gpu_hd_textures_set_dump_enabled(int on) {
    const bool want = on != 0;
    // Switching on while a failure holds dumping is how it is retried.
    if (!g_hd.session || (want == g_hd.session->dump && !(want && g_hd.session->dump_failed))) return;
    gl_renderer_render_thread_sync("hd_set_dump");
    Session& s = *g_hd.session;
    if (want) {
        const std::string problem = dumps_folder_problem(s.root);
        if (!problem.empty()) return refuse_dumping(s, problem);
        duck_texture_pack_reset_dump(s.duck_pack);
        s.dump_message.clear();
    }
    if (!want) {
        char flush[k_small_message] = "";
        if (duck_texture_pack_flush_dumps(s.duck_pack, flush, sizeof flush) < 0) {
            try {
                s.dump_message = flush;
            } catch (...) {
            }
            s.dump_failed = true;
            return;
        }
    } else if (!s.replacements && !s.dump) {
        // Dumps then start from fresh uploads.
        gpu_hd_textures_reset_tracking();
    }
    gl_renderer_set_hd_texture_mode(want || s.replacements ? 1 : 0);
    s.dump = want;
    s.dump_failed = false;
}

extern "C" void gpu_hd_textures_reset_tracking(void) {
    if (!g_hd.session) return;
    gl_renderer_clear_hd_texture_cache();
    Session& s = *g_hd.session;
    drop_compositions(s);
    s.copy_open = false;
    hd_texture_pack_reset_tracking(s.hd_pack);
    duck_texture_pack_reset_tracking(s.duck_pack);
}

extern "C" int gpu_hd_textures_replacements_enabled(void) { return g_hd.session && g_hd.session->replacements ? 1 : 0; }

extern "C" int gpu_hd_textures_dump_enabled(void) { return g_hd.session && g_hd.session->dump ? 1 : 0; }

extern "C" int gpu_hd_textures_active(void) {
    if (!g_hd.session) return 0;
    return g_hd.session->replacements || g_hd.session->dump ? 1 : 0;
}

extern "C" void gpu_hd_textures_get_diag(GpuHdTexturesDiag* out) {
    if (!out) return;
    *out = GpuHdTexturesDiag{};
    out->root = "";
    out->diagnostic = "";
    if (!g_hd.session) return;
    gl_renderer_render_thread_sync("hd_diag");
    Session& s = *g_hd.session;
    *out = s.diag;
    out->root = s.root.c_str();
    out->replacements = s.replacements ? 1 : 0;
    out->active = s.replacements || (s.dump && !s.dump_failed) ? 1 : 0;
    out->dump = s.dump && !s.dump_failed ? 1 : 0;
    out->format = s.hd_pack ? 1 : 2;
    DuckTexturePackInfo duck{};
    duck_texture_pack_get_info(s.duck_pack, &duck);
    out->dumped_textures = duck.dumped_textures;
    HdTexturePackInfo hd{};
    if (s.hd_pack) {
        hd_texture_pack_get_info(s.hd_pack, &hd);
        out->replacement_count = hd.usable_keys;
    } else {
        out->replacement_count = duck.replacements;
    }
    out->pending_dump_sources = duck.pending_dump_sources;
    out->decoded_images = duck.decoded_images;
    out->decode_evictions = duck.decode_evictions;
    out->decoded_bytes = duck.decoded_bytes;
    out->diagnostic = "";
    try {
        std::string text = duck.status ? duck.status : "";
        if (hd.notes && hd.notes[0]) {
            if (!text.empty()) text += "; ";
            text += hd.notes;
        }
        // The pack's status often holds the same failure already.
        if (!s.dump_message.empty() && text.find(s.dump_message) == std::string::npos) {
            if (!text.empty()) text += "; ";
            text += s.dump_message;
        }
        // Interned: the caller's pointer stays valid for the session.
        if (s.diagnostic_texts.empty() || s.diagnostic_texts.back() != text)
            s.diagnostic_texts.push_back(std::move(text));
        out->diagnostic = s.diagnostic_texts.back().c_str();
    } catch (...) {
        if (!s.diagnostic_texts.empty()) out->diagnostic = s.diagnostic_texts.back().c_str();
    }
}

extern "C" int gpu_hd_textures_debug_uploads_at(int x, int y, char* text, int size) {
    put_message(text, size, "");
    if (!g_hd.session) return 0;
    // The render thread changes the tracker it walks.
    gl_renderer_render_thread_sync("hd_uploads");
    return hd_texture_pack_debug_uploads_at(g_hd.session->hd_pack, unsigned(x), unsigned(y), text, message_size(size));
}

extern "C" void gpu_hd_textures_note_applied(void) {
    if (g_hd.session) ++g_hd.session->diag.applied_draws;
}

extern "C" void gpu_hd_textures_note_gl_cache(int evicted) {
    if (!g_hd.session) return;
    if (evicted) ++g_hd.session->diag.gl_evictions;
    else ++g_hd.session->diag.gl_uploads;
}

// The GL side has its own reset; this one touches no GL state.
extern "C" void gpu_hd_textures_power_on_reset(void) {
    const bool had_session = g_hd.session != nullptr;
    g_hd = {};
    if (had_session) ++g_hd_stamps.generation;
}
