// Preparing a resident pack: the request's checks and digest, building from
// the disc through the mod runtime (with the plug-in's derived blobs), and the
// per-user cache file that lets the next run load a verified pack instead.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "runtime/host/file_write.h"
#include "runtime/ext/mod_hooks.h"
#include "runtime/cdrom/hash.h"
#include "runtime/cdrom/pack/resident_internal.h"
#include "runtime/host/env.h"
#include "runtime/host/file_open.h"

namespace fs = std::filesystem;

// State shared by build and the derive callbacks it runs: add_blob and psx_resident_emit write
// through it into the pack being built. by_digest maps a blob's SHA-256 to its index in the pack's
// blobs, so equal bytes are stored once. error keeps the text of an exception caught in
// psx_resident_emit until build can report it.
struct PSXResidentSink {
    PSXResidentPack* pack;
    std::map<std::array<uint8_t, 32>, uint32_t> by_digest;
    uint32_t file_count;
    std::string error;
};

namespace Kelvane {

namespace {

// spec_valid compares the caller's own size field with this, so a longer record passes and a
// shorter one is refused before its later fields are read.
constexpr uint32_t k_spec_min_size = 72;
static_assert(sizeof(void*) != 8 || sizeof(PSXResidentSpec) == k_spec_min_size, "the plug-in record's layout");
constexpr uint32_t k_default_max_file = 737280000;
constexpr uint32_t k_default_keep = 3;

void count(const char* name) { psx_mod_counter_add(name, 1); }

// Writes the high nibble first, so 0x3F becomes "3f". Reference hashes are compared with this text
// directly, so their digits must be lower case to match.
std::string hex_lower(const uint8_t* d, size_t n) {
    static const char k_hex[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += k_hex[d[i] >> 4];
        s += k_hex[d[i] & 15];
    }
    return s;
}

// Runs before the request touches any record. The title becomes one folder name and the format the
// start of a file name, which is why separators are refused in both. For a reference hash only the
// length is checked here.
bool spec_valid(const PSXResidentSpec* s) {
    if (!s || s->size < k_spec_min_size || !s->title || !s->title[0] || !s->format || !s->format[0] || !s->files ||
        s->file_count == 0 || s->strict > 1)
        return false;
    for (const char* c = s->format; *c; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
              u == '_'))
            return false;
    }
    if (std::strpbrk(s->title, "./:\\")) return false;
    for (uint32_t i = 0; i < s->file_count; ++i) {
        const PSXResidentFileSpec& f = s->files[i];
        if (!f.name || !f.name[0]) return false;
        if (f.sha256 && std::strlen(f.sha256) != 64) return false;
    }
    return true;
}

// The zero byte ends each part, so "ab" followed by "c" hashes differently from "a" followed by
// "bc".
void digest_part(PsxSha256Ctx& c, const std::string& text) {
    psx_sha256_update(&c, text.data(), text.size());
    const uint8_t zero = 0;
    psx_sha256_update(&c, &zero, 1);
}

// Identifies a request for the cache. The derive function, its user pointer and keep do not enter
// the digest, so a plug-in that changes what it derives needs a new format string unless the
// fingerprint changes as well. A null reference hash counts as an empty part.
void request_digest(const PSXResidentSpec& s, const std::string& fingerprint, uint8_t out[32]) {
    PsxSha256Ctx c;
    psx_sha256_init(&c);
    digest_part(c, "PSXRES01");
    digest_part(c, fingerprint);
    digest_part(c, s.title);
    digest_part(c, s.format);
    digest_part(c, std::to_string(s.strict) + "/" + std::to_string(s.max_file_bytes));
    for (uint32_t i = 0; i < s.file_count; ++i) {
        digest_part(c, s.files[i].name);
        digest_part(c, std::to_string(s.files[i].expected_size));
        digest_part(c, s.files[i].sha256 ? s.files[i].sha256 : "");
    }
    psx_sha256_final(&c, out);
}

// The first non-empty variable of the three wins. When none is set, the exception makes
// psx_resident_prepare carry on with a pack held in memory only.
fs::path cache_folder(const std::string& title) {
    const char* root = env_text("PSX_RESIDENT_CACHE");
    if (root && root[0]) return fs::path(root) / title;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0]) return fs::path(xdg) / title / "seamless";
    const char* home = std::getenv("HOME");
    if (home && home[0]) return fs::path(home) / ".cache" / title / "seamless";
    throw std::runtime_error("no cache directory");
}

// Returns the index of an existing blob with the same digest, or appends a new one. Appending can
// move the pack's data, so the source bytes must not lie inside it.
uint32_t add_blob(PSXResidentSink& sink, const uint8_t* bytes, uint32_t length) {
    std::array<uint8_t, 32> digest;
    resident_sha(bytes, length, digest.data());
    const auto hit = sink.by_digest.find(digest);
    if (hit != sink.by_digest.end()) return hit->second;
    std::vector<uint8_t>& data = sink.pack->data;
    // Rounds up to a multiple of 16: with 100 bytes stored, the next blob starts at 112 and the
    // resize below fills the gap with zeros.
    const uint64_t offset = (uint64_t(data.size()) + 15) & ~uint64_t(15);
    // Checked in 64 bits and before the data grows, so a refused blob leaves the pack as it was.
    if (offset + length > k_resident_data_limit) throw std::runtime_error("pack size limit");
    data.resize(size_t(offset));
    data.insert(data.end(), bytes, bytes + length);
    PSXResidentPack::Blob b{};
    b.offset = offset;
    b.size = length;
    std::memcpy(b.sha256, digest.data(), 32);
    sink.pack->blobs.push_back(b);
    const uint32_t index = uint32_t(sink.pack->blobs.size() - 1);
    sink.by_digest.emplace(digest, index);
    return index;
}

// pread may return fewer bytes than asked, so the loop goes on from where it stopped. End of file
// counts as failure, which catches a file that is shorter than its header or fstat said.
bool read_exact(int fd, void* out, size_t n, uint64_t off) {
    uint8_t* p = static_cast<uint8_t*>(out);
    while (n) {
        const ssize_t got = ::pread(fd, p, n, off_t(off));
        if (got <= 0) return false;
        p += got;
        n -= size_t(got);
        off += uint64_t(got);
    }
    return true;
}

// The cache file as a pack when it passes every check; false otherwise.
// `existed` tells whether there was a file to refuse.
bool load_cache(const fs::path& path, const PSXResidentSpec& s, const uint8_t digest[32], PSXResidentPack* out,
                bool* existed) {
    *existed = false;
    const int fd = psx::open_input_fd(path.c_str());
    // A missing file is an ordinary miss. Any other open error is reported as an existing file, so
    // the caller counts it as a rejected cache.
    if (fd < 0) {
        *existed = errno != ENOENT;
        return false;
    }
    *existed = true;
    // Closes the descriptor on each of the return paths below.
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const uint64_t size = uint64_t(st.st_size);
    uint8_t head64[64];
    // Bounds the file size first, since the allocations below take their sizes from a header that
    // is checked against it.
    if (size < sizeof head64 || size > k_resident_data_limit || !read_exact(fd, head64, sizeof head64, 0)) return false;
    ResidentPackHead head;
    if (!resident_pack_read_head(head64, size, s.file_count, digest, &head, nullptr)) return false;
    // The extra 32 bytes are the tables' SHA-256, which follows them directly; the data area
    // starts right after.
    std::vector<uint8_t> prefix(size_t(head.tables_end + 32));
    if (!read_exact(fd, prefix.data(), prefix.size(), 0)) return false;
    // Filled locally and moved to the caller only at the end, so a refusal halfway leaves the
    // caller's pack untouched.
    PSXResidentPack p;
    if (!resident_pack_read_tables(prefix.data(), head, &p, nullptr)) return false;
    p.data.resize(size_t(head.data_size));
    if (!read_exact(fd, p.data.data(), p.data.size(), head.tables_end + 32)) return false;
    if (!resident_pack_check_blobs(p, nullptr)) return false;
    // The hashes prove the file intact but not that it fits the present disc, so each file's
    // position and size are looked up again. Indexing p.files by the request's order relies on the
    // header having been checked against s.file_count.
    for (uint32_t i = 0; i < s.file_count; ++i) {
        int32_t lba = 0, fsize = 0;
        if (!psx_mod_disc_file_extent(s.files[i].name, &lba, &fsize)) return false;
        if (uint32_t(lba) != p.files[i].lba || uint32_t(fsize) != p.files[i].size) return false;
    }
    resident_pack_index(&p);
    *out = std::move(p);
    return true;
}

// Removes the oldest packs beyond keep. The current pack is skipped and does not count: with keep
// 3 and five others found, the two with the oldest write times go. File system errors are ignored,
// as a leftover pack does not affect the one in use.
void prune(const fs::path& pack_path, const std::string& format, uint32_t keep) {
    std::error_code ec;
    std::vector<std::pair<fs::file_time_type, fs::path>> found;
    const std::string prefix = format + "-";
    for (fs::directory_iterator it(pack_path.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string name = p.filename().string();
        if (name == pack_path.filename().string() || name.compare(0, prefix.size(), prefix) != 0 ||
            p.extension().string() != ".pack")
            continue;
        std::error_code tec;
        const fs::file_time_type t = fs::last_write_time(p, tec);
        if (tec) continue;
        found.emplace_back(t, p);
    }
    if (found.size() <= keep) return;
    // Newest first, so the entries from index keep onwards are the ones to remove.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = keep; i < found.size(); ++i) fs::remove(found[i].second, ec);
}

// Folders we create are the user's alone.
void make_private_folders(const fs::path& folder) {
    // Goes through the path one component at a time, because mkdir creates a single level. Its
    // result is not checked; the write that follows in write_cache reports a failure.
    std::error_code ec;
    fs::path built;
    for (const fs::path& part : folder) {
        built /= part;
        if (built.empty() || fs::exists(built, ec)) continue;
        ::mkdir(built.c_str(), 0700);
    }
}

// Throws when the file cannot be written; psx_resident_prepare turns that into a memory-only pack
// instead of a failed one.
void write_cache(const fs::path& path, const PSXResidentPack& pack, const uint8_t digest[32]) {
    make_private_folders(path.parent_path());
    const std::vector<uint8_t> bytes = resident_pack_encode(pack, digest);
    std::string why;
    // The user's alone, from the first byte on.
    if (psx::atomic_write_file(path, bytes.data(), bytes.size(), &why, 0600)) return;
    // Depends on the wording of atomic_write_file's message, so the two must change together.
    if (why.rfind("atomic replace failed", 0) == 0) throw std::runtime_error("cannot publish " + path.string());
    throw std::runtime_error("cannot write " + psx::atomic_write_temp_path(path).string());
}

// Finds or adds the record for a title and format. Adding one can move the others in the vector,
// so a returned reference must not be kept across a later call.
ResidentRecord& find_record(const std::string& title, const std::string& format) {
    for (ResidentRecord& r : resident_records())
        if (r.title == title && r.format == format) return r;
    resident_records().emplace_back();
    ResidentRecord& r = resident_records().back();
    r.title = title;
    r.format = format;
    return r;
}

// Thrown once rec.error already holds the reason, so it carries no text of its own.
struct PrepareFailed {};

// Reads every requested file into the pack, with the plug-in's derived blobs.
void build(const PSXResidentSpec& s, PSXResidentPack& pack, ResidentRecord& rec) {
    PSXResidentSink sink;
    sink.pack = &pack;
    sink.file_count = s.file_count;
    const uint32_t limit = s.max_file_bytes ? s.max_file_bytes : k_default_max_file;
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < s.file_count; ++i) {
        const PSXResidentFileSpec& f = s.files[i];
        uint32_t lba = 0, size = 0;
        if (!Kelvane::mod_runtime_read_disc_file_sectors(f.name, limit, bytes, lba, size, &rec.error))
            throw PrepareFailed{};
        bool stock = false;
        // A known size that differs settles the matter without hashing. The hash covers the whole
        // sectors read, padding included, not just the file's own length.
        if (f.sha256 && (f.expected_size == 0 || f.expected_size == size)) {
            uint8_t d[32];
            resident_sha(bytes.data(), bytes.size(), d);
            stock = hex_lower(d, 32) == f.sha256;
        }
        // Strict mode refuses only files that have a reference hash; one without is accepted and
        // recorded as not stock.
        if (s.strict == 1 && f.sha256 && !stock) {
            rec.error = std::string(f.name) + ": differs from the original disc";
            throw PrepareFailed{};
        }
        const uint32_t blob = add_blob(sink, bytes.data(), uint32_t(bytes.size()));
        // size is the file's length and the third value the bytes held in whole sectors: a
        // 3000-byte file has 4096.
        pack.files.push_back({lba, size, uint32_t(bytes.size()), stock ? 1u : 0u, blob});
        if (!s.derive) continue;
        // Marks where this file's derived records start, so the check below looks only at those
        // the coming callback adds.
        const size_t before = pack.derived.size();
        if (!s.derive(&sink, i, bytes.data(), uint32_t(bytes.size()), stock ? 1 : 0, s.user)) {
            rec.error = !sink.error.empty() ? sink.error : std::string(f.name) + ": derive failed";
            throw PrepareFailed{};
        }
        // psx_resident_emit accepts any index below the file count, so a record that names a file
        // other than the one being derived is caught here.
        for (size_t k = before; k < pack.derived.size(); ++k) {
            if (pack.derived[k].file != i) {
                rec.error = std::string(f.name) + ": derived blob names another file";
                throw PrepareFailed{};
            }
        }
    }
    resident_pack_index(&pack);
}

}  // namespace

// Created on first use, so it does not depend on the initialization order of other files' globals.
std::vector<ResidentRecord>& resident_records() {
    static std::vector<ResidentRecord> s_records;
    return s_records;
}

}  // namespace Kelvane

using namespace Kelvane;

// Loads a verified cache file if there is one, otherwise builds from the disc and tries to save
// the result. Failing to save still gives a pack; failing to build gives null, with the reason in
// the record.
extern "C" PSXResidentPack* psx_resident_prepare(const PSXResidentSpec* spec) {
    if (!spec_valid(spec)) {
        count("resident.invalid_spec");
        return nullptr;
    }
    const PSXResidentSpec& s = *spec;
    ResidentRecord& rec = find_record(s.title, s.format);
    // The old pack goes before the new one is made, so pointers to it end here even if this
    // preparation fails, and the two are not held in memory together.
    rec.pack.reset();
    rec.error.clear();
    rec.path.clear();
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    try {
        const std::string& fingerprint = Kelvane::mod_runtime_fingerprint();
        uint8_t digest[32];
        request_digest(s, fingerprint, digest);
        std::string memory_only;  // why this preparation keeps no cache file
        fs::path path;
        // Without a fingerprint the path stays empty, which turns off loading, saving and pruning
        // below.
        if (!fingerprint.empty()) {
            try {
                // The name carries 16 of the digest's 32 bytes as 32 hex digits. load_cache is
                // given the full digest, so the name alone does not decide a match.
                path = cache_folder(s.title) / (std::string(s.format) + "-" + hex_lower(digest, 16) + ".pack");
                rec.path = path.string();
            } catch (const std::runtime_error& e) {
                memory_only = e.what();
            }
        }
        const uint32_t keep = s.keep ? s.keep : k_default_keep;
        auto pack = std::make_unique<PSXResidentPack>();
        bool existed = false;
        if (!path.empty() && load_cache(path, s, digest, pack.get(), &existed)) {
            rec.state = "verified";
            std::error_code ec;
            // Marks the pack as just used, because prune ranks files by write time. An error here
            // is ignored.
            fs::last_write_time(path, fs::file_time_type::clock::now(), ec);
            prune(path, s.format, keep);
            count("resident.verified");
        } else {
            if (existed) count("resident.cache_rejected");
            *pack = {};
            build(s, *pack, rec);
            if (!path.empty()) {
                try {
                    write_cache(path, *pack, digest);
                    prune(path, s.format, keep);
                } catch (const std::exception& e) {
                    memory_only = e.what();
                }
            }
            // Covers both a missing cache folder and a failed write.
            if (!memory_only.empty()) {
                rec.state = "prepared (memory only: " + memory_only + ")";
                count("resident.cache_write_failed");
            } else {
                rec.state = path.empty() ? "prepared (uncached: no mod plan)" : "prepared";
            }
            count("resident.prepared");
        }
        rec.pack = std::move(pack);
        rec.ms = elapsed();
        return rec.pack.get();
    } catch (const PrepareFailed&) {
    } catch (const std::exception& e) {
        // Keeps a more specific reason if one was already recorded.
        if (rec.error.empty()) rec.error = e.what();
    }
    rec.pack.reset();
    rec.state = "failed";
    count("resident.prepare_failed");
    rec.ms = elapsed();
    return nullptr;
}

// Exceptions are caught here so that none passes through the plug-in's callback. The text is kept
// in the sink, and build reports it if the callback then returns zero.
extern "C" int32_t psx_resident_emit(PSXResidentSink* sink, uint32_t file_index, uint32_t tag, const uint8_t* key16,
                                     const uint8_t* data, uint32_t length) {
    // Null data is accepted only with length 0; k_empty then stands in as a valid address for an
    // empty blob.
    if (!sink || file_index >= sink->file_count || (!data && length != 0)) return 0;
    try {
        static const uint8_t k_empty = 0;
        const uint32_t blob = add_blob(*sink, data ? data : &k_empty, length);
        PSXResidentPack::DerivedRec d{};
        d.file = file_index;
        d.tag = tag;
        // Without a key the record keeps the sixteen zero bytes it was initialized with.
        if (key16) std::memcpy(d.key, key16, 16);
        d.blob = blob;
        sink->pack->derived.push_back(d);
        return 1;
    } catch (const std::exception& e) {
        sink->error = e.what();
        return 0;
    }
}
