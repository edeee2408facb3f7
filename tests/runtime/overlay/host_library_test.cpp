// The host's shared-library layer under the shard loader: loading and symbol
// lookup, folder listings by pattern, write times, and the export names read
// from an image's dynamic symbol table, whole or damaged.
#include <gtest/gtest.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/host/host_library.h"
#include "runtime/include/psx_overlay_abi.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

std::string shard_so(const char* variant) { return std::string(KELVANE_SHARD_DIR) + "/shard_" + variant + ".so"; }

// Collects the names through a callback without captures, which converts to a plain function
// pointer, so the vector travels in the user argument. Returning 1 asks for the next name. The raw
// result goes to the optional pointer, so a caller can tell a refused image, -1, from a count.
std::vector<std::string> exports_of(const std::string& path, int* result = nullptr) {
    std::vector<std::string> names;
    const int n = host_library_export_names(
        path.c_str(),
        [](void* user, const char* name) {
            static_cast<std::vector<std::string>*>(user)->push_back(name);
            return 1;
        },
        &names);
    if (result) *result = n;
    return names;
}

class HostLibrary : public ::testing::Test {
protected:
    // googletest builds a new fixture object for each test, so each test gets its own scratch
    // object and the files written below stay within its folder.
    kelvane_test::ScratchDir scratch{"host-library-", KELVANE_TEST_OUT_DIR};
    fs::path dir;
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path();
    }
    std::vector<uint8_t> bytes_of(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // on disk before its path is handed to the loader.
    std::string write(const char* name, const std::vector<uint8_t>& bytes) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p.string();
    }
};

TEST_F(HostLibrary, OpensLooksUpAndReportsWhatFails) {
    char err[256] = "x";
    void* lib = host_library_open(shard_so("good").c_str(), err, sizeof err);
    ASSERT_NE(lib, nullptr) << err;
    EXPECT_STREQ(err, "");
    auto abi = reinterpret_cast<PsxOverlayAbiFn>(host_library_symbol(lib, "overlay_abi"));
    ASSERT_NE(abi, nullptr);
    EXPECT_EQ(abi(), 34u);
    // An absent symbol and one that is present but not exported both look up as null, so a caller
    // can probe for an optional export such as this one.
    EXPECT_EQ(host_library_symbol(lib, "overlay_pair_id"), nullptr);
    EXPECT_EQ(host_library_symbol(lib, "s_batched"), nullptr);  // hidden
    host_library_close(lib);
    host_library_close(nullptr);

    EXPECT_EQ(host_library_open((dir / "missing.so").c_str(), err, sizeof err), nullptr);
    EXPECT_NE(std::string(err).find("missing.so"), std::string::npos) << err;
    // The file name looks like a shard but the content is plain text, so the refusal has to come
    // from the content.
    const std::string text = write("80100000_00000000.dll", {'n', 'o', 't'});
    EXPECT_EQ(host_library_open(text.c_str(), err, sizeof err), nullptr);
    EXPECT_NE(err[0], 0);
    EXPECT_EQ(host_library_open(nullptr, nullptr, 0), nullptr);
}

// The plain shard has four exports; the pair variant adds overlay_pair_id and so reaches five, and
// the noflush variant lacks overlay_flush_cycles. The names are sorted before the comparison
// because they arrive in symbol table order.
TEST_F(HostLibrary, ExportNamesAreTheFiveExportsAndNothingElse) {
    int n = 0;
    std::vector<std::string> names = exports_of(shard_so("good"), &n);
    EXPECT_EQ(n, 4);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"func_80100000", "overlay_abi", "overlay_flush_cycles", "overlay_init"}));
    names = exports_of(shard_so("pair"));
    EXPECT_EQ(names.size(), 5u);
    EXPECT_NE(std::find(names.begin(), names.end(), "overlay_pair_id"), names.end());
    names = exports_of(shard_so("noflush"));
    EXPECT_EQ(std::find(names.begin(), names.end(), "overlay_flush_cycles"), names.end());
}

TEST_F(HostLibrary, ExportNamesFollowTheDynamicSymbolTablesOrder) {
    // Reads .dynsym by hand with the same rules, as a second opinion on order.
    const std::vector<uint8_t> img = bytes_of(shard_so("pair"));
    Elf64_Ehdr eh;
    // Headers are copied out of the byte buffer with memcpy because their offsets in it need not
    // suit the alignment of the ELF structs.
    std::memcpy(&eh, img.data(), sizeof eh);
    std::vector<std::string> want;
    for (int i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh;
        std::memcpy(&sh, img.data() + eh.e_shoff + i * sizeof sh, sizeof sh);
        if (sh.sh_type != SHT_DYNSYM) continue;
        Elf64_Shdr str;
        std::memcpy(&str, img.data() + eh.e_shoff + sh.sh_link * sizeof str, sizeof str);
        // Entry 0 of an ELF symbol table is reserved and undefined, so counting starts at 1.
        // Undefined symbols are imports, and local or weak ones are left out by the binding test.
        // The names live in the string table whose section index is in sh_link.
        for (size_t k = 1; k < sh.sh_size / sizeof(Elf64_Sym); ++k) {
            Elf64_Sym s;
            std::memcpy(&s, img.data() + sh.sh_offset + k * sizeof s, sizeof s);
            if (s.st_shndx != SHN_UNDEF && ELF64_ST_BIND(s.st_info) == STB_GLOBAL)
                want.push_back(reinterpret_cast<const char*>(img.data() + str.sh_offset + s.st_name));
        }
    }
    EXPECT_EQ(exports_of(shard_so("pair")), want);
}

TEST_F(HostLibrary, ADamagedImageIsRefusedWithoutReadingPastIt) {
    const std::vector<uint8_t> good = bytes_of(shard_so("good"));
    ASSERT_GT(good.size(), sizeof(Elf64_Ehdr));
    Elf64_Ehdr eh;
    std::memcpy(&eh, good.data(), sizeof eh);

    // The header is intact but its section table offset now points past the 64 bytes that are
    // left.
    std::vector<uint8_t> header_only(good.begin(), good.begin() + sizeof eh);
    std::vector<uint8_t> far_table = good;
    Elf64_Ehdr bad = eh;
    bad.e_shoff = good.size() - 8;
    std::memcpy(far_table.data(), &bad, sizeof bad);
    std::vector<uint8_t> wrapping = good;
    bad = eh;
    // This offset is 2^64 - 17. Adding one 64-byte section header wraps round to 47, so a bounds
    // check that simply adds offset and size would accept it.
    bad.e_shoff = ~0ull - 16;
    std::memcpy(wrapping.data(), &bad, sizeof bad);
    std::vector<uint8_t> big_endian = good;
    big_endian[EI_DATA] = ELFDATA2MSB;
    // A symbol table whose offset points past the end of the file.
    std::vector<uint8_t> far_symbols = good;
    for (int i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh;
        uint8_t* at = far_symbols.data() + eh.e_shoff + i * sizeof sh;
        std::memcpy(&sh, at, sizeof sh);
        if (sh.sh_type == SHT_DYNSYM) {
            // An offset equal to the file size puts even the first symbol outside the image, while
            // the section table itself stays readable.
            sh.sh_offset = good.size();
            std::memcpy(at, &sh, sizeof sh);
        }
    }
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"header only", header_only},
        {"section table past the end", far_table},
        {"section table offset wrapping", wrapping},
        {"big-endian", big_endian},
        {"symbols past the end", far_symbols},
    };
    for (const auto& [what, bytes] : cases) {
        int n = 0;
        exports_of(write("img.so", bytes), &n);
        EXPECT_EQ(n, -1) << what;
    }
    int n = 0;
    exports_of((dir / "missing.so").string(), &n);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(host_library_export_names(nullptr, nullptr, nullptr), -1);
}

// The third argument chooses between files, 0, and folders, 1, so the folder d_1.dll is missing
// from the first list although its name fits. Order is by byte value, which puts A_0.dll before
// a_1.dll. The result counts the names handed over, including the one at which a callback stops,
// and is -1 for a folder that cannot be opened.
TEST_F(HostLibrary, FolderListingsMatchThePatternInNameOrder) {
    for (const char* f : {"b_2.dll", "a_1.dll", "c.dll", "A_0.dll", "x_y.so"}) std::ofstream(dir / f).put('x');
    fs::create_directories(dir / "d_1.dll");
    fs::create_directories(dir / "cg18_a");
    fs::create_directories(dir / "cg17");
    std::vector<std::string> seen;
    auto collect = [](void* user, const char* name) {
        static_cast<std::vector<std::string>*>(user)->push_back(name);
        return 1;
    };
    EXPECT_EQ(host_dir_each(dir.c_str(), "*_*.dll", 0, collect, &seen), 3);
    EXPECT_EQ(seen, (std::vector<std::string>{"A_0.dll", "a_1.dll", "b_2.dll"}));
    seen.clear();
    EXPECT_EQ(host_dir_each(dir.c_str(), "cg*", 1, collect, &seen), 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"cg17", "cg18_a"}));
    seen.clear();
    // Returning 0 stops the listing.
    EXPECT_EQ(host_dir_each(dir.c_str(), "*", 0, [](void*, const char*) { return 0; }, nullptr), 1);
    EXPECT_EQ(host_dir_each((dir / "none").c_str(), "*", 0, collect, &seen), -1);
    EXPECT_EQ(host_dir_has_match(dir.c_str(), "*_*.dll"), 1);
    EXPECT_EQ(host_dir_has_match(dir.c_str(), "*.ranges"), 0);
}

TEST_F(HostLibrary, WriteTimeIsInWindowsFileTimeUnits) {
    const fs::path p = dir / "t";
    std::ofstream(p).put('x');
    // Both times are set to the Unix epoch, so the result is the bare distance from the start of
    // 1601, where Windows file time begins: 11644473600 seconds in units of 100 nanoseconds. A
    // missing file yields 0.
    const timespec times[2] = {{0, 0}, {0, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    EXPECT_EQ(host_file_write_time(p.c_str()), 116444736000000000ull);
    EXPECT_EQ(host_file_write_time((dir / "none").c_str()), 0u);
}

}  // namespace
