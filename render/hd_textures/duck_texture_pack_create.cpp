// Creating a DuckStation-layout pack: the root and its folders, the scan of
// the replacement tree, the entries with their lookup indexes and page grids,
// the notes; and the pack's info, flush and destroy calls.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "render/hd_textures/duck_texture_pack_internal.h"
#include "render/hd_textures/pack_paths.h"

namespace fs = std::filesystem;

namespace duck_pack {

namespace {

// Length of the printable UTF-8 character at the front, 0 when it is none.
size_t printable_utf8(std::string_view text) {
    // Reading past the end yields 0, which is no continuation byte, so a character cut off by the
    // end of the text fails the tests below instead of being read out of bounds.
    const auto b = [&](size_t i) { return i < text.size() ? uint8_t(text[i]) : uint8_t(0); };
    const uint8_t c = b(0);
    const auto cont = [&](size_t i) { return (b(i) & 0xC0) == 0x80; };
    if (c >= 0x20 && c < 0x7F) return 1;
    // Two-byte leads start at C2 because C0 and C1 could only encode ASCII in overlong form.
    if (c >= 0xC2 && c <= 0xDF) return cont(1) && !(c == 0xC2 && b(1) < 0xA0) ? 2 : 0;  // no C1 controls
    if (c >= 0xE0 && c <= 0xEF) {
        // E0 followed by less than A0 is an overlong form, and ED followed by A0 or more is a
        // UTF-16 surrogate; neither is valid UTF-8.
        if (!cont(1) || !cont(2) || (c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) >= 0xA0)) return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        // F0 followed by less than 90 is overlong, and F4 followed by 90 or more lies beyond
        // U+10FFFF.
        if (!cont(1) || !cont(2) || !cont(3) || (c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) >= 0x90)) return 0;
        return 4;
    }
    return 0;
}

}  // namespace

// Names and keys come from the pack's files as raw bytes; the notes reach
// JSON replies and the terminal, so anything else is spelled as \xNN.
void append_note(DuckTexturePack& pack, std::string_view text) {
    // The cap is tested only before a note is added, so the last one may run past it but is not
    // cut in the middle.
    if (pack.notes.size() >= k_notes_cap) return;
    if (!pack.notes.empty()) pack.notes += "; ";
    while (!text.empty()) {
        const size_t n = printable_utf8(text);
        if (n) {
            pack.notes.append(text.data(), n);
            text.remove_prefix(n);
            continue;
        }
        // Room for the backslash, the x, two digits and the terminator. One byte is escaped at a
        // time, so reading resumes right after a broken lead: the bytes C3 41 come out as \xC3 and
        // then A.
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(uint8_t(text[0])));
        pack.notes += escaped;
        text.remove_prefix(1);
    }
}

void note(DuckTexturePack& pack, std::string_view text) {
    // Counted even when the cap drops the text, so the reported number can exceed the notes shown.
    ++pack.ignored;
    append_note(pack, text);
}

void error_text(char* buffer, size_t size, const char* text) {
    // The text goes through "%s" so that a percent sign in a path is printed as it is; snprintf
    // cuts to fit and terminates.
    if (buffer && size) std::snprintf(buffer, size, "%s", text);
}

// The canonical name is an entry's identity, so the same name with .png and .webp collides. The
// first file added keeps the entry and later ones only mark it; three files of one name still
// raise ambiguous by one.
void add_entry(DuckTexturePack& pack, const DuckTextureKey& key, const std::string& path) {
    std::string name = stem(key);
    const auto found = pack.names.find(name);
    if (found != pack.names.end()) {
        Entry& earlier = pack.entries[found->second];
        if (!earlier.duplicated) {
            earlier.duplicated = true;
            ++pack.ambiguous;
        }
        return;
    }
    // Checked after the duplicate test, so a repeated name at the limit is not refused. The throw
    // ends creation of the whole pack.
    if (pack.entries.size() >= k_max_entries) throw PackRefusal{"texture replacement entry limit (262144) exceeded"};
    // The position the entry takes at the push_back below. Names and indexes store this number,
    // not a pointer, because a growing vector moves its elements.
    const uint32_t index = uint32_t(pack.entries.size());
    pack.names.emplace(std::move(name), index);
    if (key.kind == DUCK_TEXTURE_TEXPAGE) {
        const uint64_t area = page_area_key(key.offset_x, key.offset_y, key.width, key.height);
        auto [group, fresh] = pack.page_groups[key.mode].try_emplace(area);
        // Entries with the same mode and area share one group, so only the first needs to set the
        // rectangle.
        if (fresh) {
            group->second.x = key.offset_x;
            group->second.y = key.offset_y;
            group->second.w = key.width;
            group->second.h = key.height;
        }
        // A list, since distinct names can share the source hash and differ in, say, the palette
        // hash.
        group->second.by_hash[key.texture_hash].push_back(index);
    } else {
        pack.upload_index[key.mode][key.texture_hash].push_back(index);
    }
    pack.entries.push_back(Entry{key, path, false});
}

namespace {

// not_a_directory arises when a parent in the path is a plain file; like a missing folder, it
// means there is nothing to scan.
bool is_not_found(const std::error_code& ec) {
    return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

// The prefixes are case-sensitive, and files without one are passed over silently. "vram-write-"
// is included although DuckTextureKind has no such kind, so those files are noted as unsupported.
bool candidate_name(const std::string& name) {
    return name.starts_with("texupload-") || name.starts_with("texpage-") || name.starts_with("vram-write-");
}

// Element-wise path order on normal paths, without splitting them: a
// separator sorts below every other character.
bool path_less(const std::string& a, const std::string& b) {
    // The paths share the replacement folder and often more: skip equal
    // stretches eight bytes at a time.
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i + 8 <= n && std::memcmp(a.data() + i, b.data() + i, 8) == 0) i += 8;
    while (i < n && a[i] == b[i]) ++i;
    // When b ends first, a is equal or longer and so not less. Equal paths must give false, as
    // std::sort needs a strict ordering.
    if (i == b.size()) return false;
    if (i == a.size()) return true;
    // Ranking the separator lowest puts "a/x" before "a-b", although '-' has the smaller character
    // code. The unsigned cast keeps bytes above 7F behind ASCII where char is signed.
    const auto rank = [](char c) { return c == '/' ? 0 : int(static_cast<unsigned char>(c)) + 1; };
    return rank(a[i]) < rank(b[i]);
}

// Candidate files under the replacement folder, in ascending path order.
std::vector<std::string> scan(DuckTexturePack& pack) {
    std::vector<std::string> files;
    std::error_code ec;
    const fs::file_status st = fs::status(pack.replacements_dir, ec);
    if (!fs::is_directory(st)) {
        // Only a real inspection error refuses the pack; a replacement folder that does not exist
        // gives an empty list.
        if (ec && !is_not_found(ec)) throw PackRefusal{"cannot inspect replacement directory: " + ec.message()};
        return files;
    }
    fs::recursive_directory_iterator it(pack.replacements_dir, fs::directory_options::skip_permission_denied, ec);
    if (ec) throw PackRefusal{"cannot scan replacement directory: " + ec.message()};
    uint64_t visited = 0;
    for (const fs::recursive_directory_iterator end; it != end;) {
        // Each entry visited counts, folders and unrelated files included, so the walk stays
        // bounded even in a tree that holds few candidates.
        if (++visited > k_max_scan_entries) throw PackRefusal{"texture replacement directory scan limit exceeded"};
        std::error_code type_ec;
        // Depth is 0 for entries directly in the replacement folder. A folder at the limit is not
        // entered, but a file there is still considered.
        if (it.depth() >= k_max_depth) {
            note(pack, "replacement nesting exceeds 16 levels");
            // Must come before the increment below, which would otherwise step into the folder.
            if (it->is_directory(type_ec)) it.disable_recursion_pending();
        }
        const std::string name = it->path().filename().string();
        if (candidate_name(name) && it->is_regular_file(type_ec)) {
            if (!image_extension(name.data(), name.size())) {
                note(pack, "unsupported replacement image format");
            } else {
                if (files.size() >= k_max_candidates)
                    throw PackRefusal{"texture replacement file limit (262144) exceeded"};
                files.push_back(it->path().string());
            }
        }
        // Advanced by hand rather than in a range loop, so that errors arrive in ec and become a
        // refusal with its own text.
        it.increment(ec);
        if (ec) throw PackRefusal{"cannot scan replacement directory: " + ec.message()};
    }
    // Directory order is unspecified. Sorting makes add_entry meet files in the same order on each
    // run, which settles which of two same-named files keeps the entry.
    std::sort(files.begin(), files.end(), path_less);
    return files;
}

// Lists each group in every 16 x 16 cell of the page its area touches. The cells hold pointers
// into page_groups, and a group added later would be in no cell, so this runs after the scan and
// the aliases.
void build_page_grids(DuckTexturePack& pack) {
    for (int mode = 0; mode < 3; ++mode) {
        for (auto& [area, group] : pack.page_groups[mode]) {
            // The -1 makes the last column inclusive: x 24 with width 16 covers 24 to 39, columns
            // 1 to 2, while x 0 with width 16 stays in column 0. The clamp to 15 keeps the index
            // inside the grid.
            const uint32_t c0 = std::min(group.x / 16, 15u), c1 = std::min((group.x + group.w - 1) / 16, 15u);
            const uint32_t r0 = std::min(group.y / 16, 15u), r1 = std::min((group.y + group.h - 1) / 16, 15u);
            for (uint32_t r = r0; r <= r1; ++r)
                for (uint32_t c = c0; c <= c1; ++c) pack.page_grids[mode].cells[r][c].push_back(&group);
        }
    }
}

// The pack is held by a unique_ptr while it is built, so a refusal thrown at any step frees it.
std::unique_ptr<DuckTexturePack> open_pack(const char* root_text) {
    auto pack = std::make_unique<DuckTexturePack>();
    std::error_code ec;
    // Made absolute so that the stored folders do not depend on a later change of the working
    // directory.
    fs::path root = fs::absolute(fs::path(root_text), ec);
    if (ec) throw PackRefusal{"texture pack root is not a directory"};
    root = texture_pack_folder_path(root);
    const fs::file_status st = fs::status(root, ec);
    // Only an existing root that is not a folder is refused; a missing one goes on and ends as an
    // empty pack.
    if (fs::exists(st) && !fs::is_directory(st)) throw PackRefusal{"texture pack root is not a directory"};

    if (texture_pack_is_replacements_folder(root)) {
        pack->replacements_dir = root;
        root = root.parent_path();
    } else {
        pack->replacements_dir = texture_pack_child(root, "replacements");
    }
    pack->root = root.string();
    pack->dumps_dir = texture_pack_child(root, "dumps");

    for (const std::string& file : scan(*pack)) {
        // Takes the part after the last slash; without one, npos + 1 wraps to 0 and the whole
        // string is the name.
        const char* name = file.c_str() + file.rfind('/') + 1;
        DuckTextureKey key;
        if (duck_texture_parse_name(name, &key)) add_entry(*pack, key, file);
        else note(*pack, "invalid or unsupported replacement filename");
    }
    read_config(*pack);
    build_page_grids(*pack);
    return pack;
}

}  // namespace

}  // namespace duck_pack

extern "C" int duck_texture_pack_create(const char* root, DuckTexturePack** out, char* error, size_t error_size) {
    using namespace duck_pack;
    // Both outputs are reset before any check, so each failure path leaves a null pack and a
    // terminated text.
    if (error && error_size) error[0] = '\0';
    if (out) *out = nullptr;
    if (!out || !root || !root[0]) {
        error_text(error, error_size, "texture pack root is unset");
        return 0;
    }
    // No exception may cross the C interface. PackRefusal carries the pack's own reason, and the
    // final handler takes whatever is not a std::exception.
    try {
        *out = open_pack(root).release();
        return 1;
    } catch (const PackRefusal& r) {
        error_text(error, error_size, r.message.c_str());
    } catch (const std::bad_alloc&) {
        error_text(error, error_size, "texture pack allocation failed");
    } catch (const std::exception& e) {
        error_text(error, error_size, e.what());
    } catch (...) {
        error_text(error, error_size, "texture pack allocation failed");
    }
    return 0;
}

extern "C" int duck_texture_pack_flush_dumps(DuckTexturePack* pack, char* error, size_t error_size) {
    using namespace duck_pack;
    if (!pack) return -1;
    try {
        // A failure here is kept until after the wait, so dumps already queued are still written
        // before the call reports it.
        const bool finalized = finalize_pending(*pack, false, false);
        Worker& w = pack->worker;
        std::unique_lock<std::mutex> lock(w.mutex);
        // Both conditions are needed: an empty queue alone would not cover a dump the worker has
        // taken but not finished.
        w.cv.wait(lock, [&] { return w.dump_queue.empty() && !w.dump_busy; });
        // The worker's error takes precedence over a failed finalisation. It is not cleared here,
        // so it can be reported again by the next flush.
        if (!w.dump_error.empty()) {
            error_text(error, error_size, w.dump_error.c_str());
            return -1;
        }
        lock.unlock();
        if (!finalized) {
            error_text(error, error_size, pack->last_error.c_str());
            return -1;
        }
        return 1;
    } catch (const std::exception& e) {
        error_text(error, error_size, e.what());
    } catch (...) {
        error_text(error, error_size, "texture dump finalization allocation failed");
    }
    return -1;
}

extern "C" void duck_texture_pack_destroy(DuckTexturePack* pack) {
    if (!pack) return;
    // The last chance to hear of dumps that could not be written.
    char error[512] = "";
    // Must precede the delete, since it needs the worker still running to drain the queue.
    if (duck_texture_pack_flush_dumps(pack, error, sizeof error) != 1)
        std::fprintf(stderr, "kelvane: texture dumps in %s: %s\n", pack->dumps_dir.string().c_str(), error);
    delete pack;
}

extern "C" void duck_texture_pack_get_info(DuckTexturePack* pack, DuckTexturePackInfo* info) {
    if (!info) return;
    *info = {};
    if (!pack) return;
    std::string worker_error;
    {
        // The worker's counters and error are copied under its mutex as one consistent set; the
        // text is joined after the lock is released.
        std::lock_guard<std::mutex> lock(pack->worker.mutex);
        worker_error = pack->worker.dump_error;
        info->decoded_images = pack->worker.images_decoded;
        info->decode_evictions = pack->worker.decode_evictions;
        info->decoded_bytes = pack->worker.decoded_bytes;
    }
    // Parts joined by "; " only between texts, so a pack without notes does
    // not report a leading separator.
    pack->status_text = pack->notes;
    for (const std::string* part : {&pack->last_error, &worker_error}) {
        if (part->empty()) continue;
        if (!pack->status_text.empty()) pack->status_text += "; ";
        pack->status_text += *part;
    }
    for (const auto& source : pack->pending_sources) {
        // Counts only sources that belong to this pack, have changed and hold usage records; the
        // rest would give a dump nothing to add.
        if (source->pack != pack || !source->dirty || source->usages.empty()) continue;
        ++info->pending_dump_sources;
        info->pending_dump_observations += source->usages.size();
    }
    info->root = pack->root.c_str();
    // Points into status_text, a member of the pack; a local string would be gone on return.
    info->status = pack->status_text.c_str();
    info->replacements = pack->entries.size();
    info->ambiguous = pack->ambiguous;
    info->ignored = pack->ignored;
    info->dumped_textures = pack->dumps_queued;
    info->tracked_source_bytes = pack->captured_bytes;
}

// A null pack gives zeros, not the defaults of config.yaml: reduce_palette_range reads false here,
// though its default is true.
extern "C" void duck_texture_pack_get_config(const DuckTexturePack* pack, DuckTextureConfig* out) {
    if (!out) return;
    *out = pack ? pack->config : DuckTextureConfig{};
}

extern "C" int duck_texture_pack_linear_filter(const DuckTexturePack* pack) {
    return pack && pack->config.replacement_scale_linear_filter ? 1 : 0;
}

extern "C" uint64_t duck_texture_pack_revision(const DuckTexturePack* pack) { return pack ? pack->revision : 0; }
