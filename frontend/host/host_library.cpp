// Shared libraries, folder listings and ELF export tables on this host
// (dlopen, opendir/fnmatch, stat, <elf.h>).
#include "runtime/host/host_library.h"

#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// On failure returns null and puts the reason in err when there is room for one; err is emptied
// first, so it stays empty on success.
extern "C" void* host_library_open(const char* path, char* err, size_t err_size) {
    if (err && err_size) err[0] = 0;
    if (!path || !path[0]) {
        if (err && err_size) std::snprintf(err, err_size, "no library path");
        return nullptr;
    }
    // RTLD_NOW resolves the library's function references here, so a missing one fails the open
    // and not a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib && err && err_size) {
        const char* why = dlerror();
        std::snprintf(err, err_size, "%s", why ? why : "the library could not be loaded");
    }
    return lib;
}

extern "C" void* host_library_symbol(void* library, const char* name) {
    if (!library || !name) return nullptr;
    return dlsym(library, name);
}

extern "C" void host_library_close(void* library) {
    if (library) dlclose(library);
}

namespace {

// qsort passes pointers to the elements, which are themselves char pointers, hence the extra
// dereference. The order is by byte, so "B" comes before "a".
int compare_names(const void* a, const void* b) {
    return std::strcmp(*static_cast<char* const*>(a), *static_cast<char* const*>(b));
}

// stat follows symbolic links, so a link counts as what it points to. A path too long for the
// buffer, or an entry that cannot be examined, is of neither kind and gets skipped.
bool entry_is_kind(const char* folder, const char* name, int want_dirs) {
    char path[4096];
    if (std::snprintf(path, sizeof path, "%s/%s", folder, name) >= int(sizeof path)) return false;
    struct stat st;
    if (stat(path, &st) != 0) return false;
    return want_dirs ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

}  // namespace

// Names are gathered first and sorted: readdir's order depends on the file
// system, and the index must come out the same on every run.
extern "C" int host_dir_each(const char* folder, const char* pattern, int want_dirs, HostDirEntryFn fn, void* user) {
    if (!folder || !pattern) return -1;
    DIR* dir = opendir(folder);
    if (!dir) return -1;
    char** names = nullptr;
    size_t count = 0, cap = 0;
    bool oom = false;
    while (dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        // With no flags, '*' also matches names that begin with a dot.
        if (fnmatch(pattern, e->d_name, 0) != 0) continue;
        if (!entry_is_kind(folder, e->d_name, want_dirs)) continue;
        if (count == cap) {
            // Room doubles from 64 names, to 128, 256 and so on, which keeps reallocations few in
            // large folders.
            const size_t grown = cap ? cap * 2 : 64;
            char** more = static_cast<char**>(std::realloc(names, grown * sizeof(char*)));
            if (!more) {
                oom = true;
                break;
            }
            names = more;
            cap = grown;
        }
        // The entry's name may be overwritten by the next readdir, so it is copied.
        char* copy = strdup(e->d_name);
        if (!copy) {
            oom = true;
            break;
        }
        names[count++] = copy;
    }
    closedir(dir);
    if (count > 1) std::qsort(names, count, sizeof(char*), compare_names);
    int handed = 0;
    // After a failed allocation no name is handed out: the caller gets -1, not a partial listing.
    bool go_on = !oom;
    // Goes through all names even after the callback returned 0, because each copy must still be
    // freed. The name is valid only during the callback, and the one that stopped the listing is
    // counted.
    for (size_t i = 0; i < count; ++i) {
        if (go_on && fn) {
            ++handed;
            go_on = fn(user, names[i]) != 0;
        }
        std::free(names[i]);
    }
    std::free(names);
    return oom && handed == 0 ? -1 : handed;
}

// Looks at regular files only. The callback returns 0 to stop at the first one; a folder that
// cannot be opened also gives 0.
extern "C" int host_dir_has_match(const char* folder, const char* pattern) {
    int found = 0;
    host_dir_each(folder, pattern, 0,
                  [](void* user, const char*) {
                      *static_cast<int*>(user) = 1;
                      return 0;
                  },
                  &found);
    return found;
}

// Modification time in units of 100 ns since 1601, or 0 when there is none to give. A file stamped
// 1970-01-01 00:00:00 gives 116444736000000000.
extern "C" uint64_t host_file_write_time(const char* path) {
    struct stat st;
    if (!path || stat(path, &st) != 0) return 0;
    // Seconds between 1601-01-01 and 1970-01-01.
    const int64_t kEpochDelta = 11644473600LL;
    const int64_t secs = int64_t(st.st_mtim.tv_sec) + kEpochDelta;
    // A time before 1601 would wrap to a huge value in the unsigned result.
    if (secs < 0) return 0;
    return uint64_t(secs) * 10000000ull + uint64_t(st.st_mtim.tv_nsec) / 100u;
}

namespace {

// The image's tables are read only inside the file, and never more than this.
constexpr uint64_t kMaxTableBytes = 64ull << 20;

// pread may return fewer bytes than asked for, so the loop goes on until size is used up; end of
// file or an error before that is a failure.
bool read_at(int fd, uint64_t offset, void* out, uint64_t size) {
    uint8_t* p = static_cast<uint8_t*>(out);
    while (size) {
        const ssize_t n = pread(fd, p, size_t(size), off_t(offset));
        if (n <= 0) return false;
        p += n;
        offset += uint64_t(n);
        size -= uint64_t(n);
    }
    return true;
}

// Written with a subtraction because offset + size could wrap around: offset 2^64 - 16 with size
// 32 would add up to 16 and seem to fit.
bool fits(uint64_t offset, uint64_t size, uint64_t file_size) {
    return offset <= file_size && size <= file_size - offset;
}

// Both buffers come from malloc and belong to host_library_export_names, which frees them whether
// or not the read succeeded.
struct ElfTables {
    uint8_t* symbols = nullptr;
    uint64_t symbols_size = 0;
    char* strings = nullptr;
    uint64_t strings_size = 0;
};

// Finds .dynsym and the string table it links to; false when absent or out of bounds.
bool read_dynamic_tables(int fd, uint64_t file_size, ElfTables& t) {
    Elf64_Ehdr eh;
    if (file_size < sizeof eh || !read_at(fd, 0, &eh, sizeof eh)) return false;
    // Only 64-bit little-endian images pass, since the structures are read straight into host
    // memory without byte swapping.
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_ident[EI_DATA] != ELFDATA2LSB)
        return false;
    if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0) return false;
    // The header's count has 16 bits, so this table stays under 4 MiB and needs no separate cap.
    const uint64_t table_size = uint64_t(eh.e_shnum) * sizeof(Elf64_Shdr);
    if (!fits(eh.e_shoff, table_size, file_size)) return false;
    Elf64_Shdr* sections = static_cast<Elf64_Shdr*>(std::malloc(table_size));
    if (!sections) return false;
    bool ok = read_at(fd, eh.e_shoff, sections, table_size);
    const Elf64_Shdr* dynsym = nullptr;
    for (uint32_t i = 0; ok && i < eh.e_shnum; ++i)
        if (sections[i].sh_type == SHT_DYNSYM) {
            dynsym = &sections[i];
            break;
        }
    // The link is checked against the section count before the next line uses it as an index. Each
    // later step runs only while ok holds, which also keeps dynsym and strtab from being used
    // while null.
    ok = ok && dynsym && dynsym->sh_link < eh.e_shnum && dynsym->sh_entsize == sizeof(Elf64_Sym);
    const Elf64_Shdr* strtab = ok ? &sections[dynsym->sh_link] : nullptr;
    ok = ok && strtab->sh_type == SHT_STRTAB && strtab->sh_size > 0;
    ok = ok && dynsym->sh_size <= kMaxTableBytes && strtab->sh_size <= kMaxTableBytes;
    ok = ok && fits(dynsym->sh_offset, dynsym->sh_size, file_size) &&
         fits(strtab->sh_offset, strtab->sh_size, file_size);
    if (ok) {
        // Rounded down to whole 24-byte symbols: a section of 100 bytes gives 96, or four entries.
        t.symbols_size = dynsym->sh_size - dynsym->sh_size % sizeof(Elf64_Sym);
        t.strings_size = strtab->sh_size;
        // malloc(0) may return null, which would look like a failed allocation, so an empty table
        // asks for one byte.
        t.symbols = static_cast<uint8_t*>(std::malloc(t.symbols_size ? t.symbols_size : 1));
        t.strings = static_cast<char*>(std::malloc(t.strings_size));
        ok = t.symbols && t.strings && read_at(fd, dynsym->sh_offset, t.symbols, t.symbols_size) &&
             read_at(fd, strtab->sh_offset, t.strings, t.strings_size);
    }
    std::free(sections);
    return ok;
}

}  // namespace

// Returns the number of names handed out, or -1 when the file cannot be read as a suitable image;
// a null fn just counts. The names point into the string table freed below, so they last only for
// the callback.
extern "C" int host_library_export_names(const char* path, HostExportFn fn, void* user) {
    if (!path) return -1;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    ElfTables t;
    const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && read_dynamic_tables(fd, uint64_t(st.st_size), t);
    close(fd);
    int handed = -1;
    if (ok) {
        handed = 0;
        const uint64_t n = t.symbols_size / sizeof(Elf64_Sym);
        // Entry 0 is ELF's reserved null symbol.
        for (uint64_t i = 1; i < n; ++i) {
            Elf64_Sym s;
            std::memcpy(&s, t.symbols + i * sizeof(Elf64_Sym), sizeof s);
            const unsigned bind = ELF64_ST_BIND(s.st_info), type = ELF64_ST_TYPE(s.st_info);
            const unsigned vis = ELF64_ST_VISIBILITY(s.st_other);
            // An undefined symbol is an import, and a local one cannot be seen from outside the
            // library.
            if (s.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
            if (vis != STV_DEFAULT && vis != STV_PROTECTED) continue;
            if (type != STT_FUNC && type != STT_OBJECT && type != STT_NOTYPE) continue;
            // A name must end inside the string table.
            if (s.st_name == 0 || s.st_name >= t.strings_size) continue;
            const char* name = t.strings + s.st_name;
            if (!std::memchr(name, 0, size_t(t.strings_size - s.st_name))) continue;
            // Counted before the call, so a name on which the callback stops is included.
            ++handed;
            if (fn && !fn(user, name)) break;
        }
    }
    std::free(t.symbols);
    std::free(t.strings);
    return handed;
}
