// Donor media: discs of 2048-byte and raw sectors, mixed-mode and CHD images
// reduced to their data track's user data; cartridge images in their three
// byte orders; plain files; and every refusal, before or after the file is read.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "mods/packages/mod_values.h"
#include "mods/plan/mod_media.h"
#include "runtime/cdrom/hash.h"
#include "tests/mods/mod_test_dir.h"
#include "tests/support/chd_writer.h"
#include "tests/support/disc_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace Kelvane;
using namespace kelvane_test;
using Sectors = std::vector<std::vector<uint8_t>>;
using Bytes = std::vector<uint8_t>;

// Gives the digest as hex text, the form in which a donor's expected SHA-256 is passed to the
// loader.
std::string sha(const Bytes& b) {
    uint8_t d[32];
    psx_sha256_compute(b.data(), b.size(), d);
    return sha256_hex(d);
}

// Concatenates the first count sectors. count must not exceed the number of sectors, since the
// index is not checked; the caller clamps it.
Bytes joined(const Sectors& sectors, size_t count) {
    Bytes out;
    for (size_t i = 0; i < count; ++i) out.insert(out.end(), sectors[i].begin(), sectors[i].end());
    return out;
}

// Sector 16 holds the ISO9660 primary volume descriptor, whose volume size sits at byte 80 as four
// little-endian bytes followed by four big-endian ones. With both arguments at 0x136 the field
// reads 36 01 00 00 00 00 01 36. Taking two values lets a case make the copies disagree.
void put_volume_size(Sectors& s, uint32_t le, uint32_t be) {
    uint8_t* p = s[16].data() + 80;
    for (int i = 0; i < 4; ++i) {
        p[i] = uint8_t(le >> (8 * i));
        p[7 - i] = uint8_t(be >> (8 * i));
    }
}

// Raw mode 1 sectors: user data from byte 16.
Bytes mode1_image(const Sectors& sectors) {
    Bytes out;
    for (uint32_t i = 0; i < sectors.size(); ++i) {
        // Starts from the shared raw sector, sets the mode byte at 15 to 1 and puts the user data
        // at 16. Bytes from 2064 on stay as make_raw_sector left them, so check codes are not
        // recomputed for the new layout.
        Bytes raw = make_raw_sector(i, sectors[i]);
        raw[15] = 1;
        std::copy(sectors[i].begin(), sectors[i].end(), raw.begin() + 16);
        out.insert(out.end(), raw.begin(), raw.end());
    }
    return out;
}

// Turns a sector number into the minute:second:frame form of a cue sheet, at 75 frames a second
// and 4500 a minute. 310 gives 00:04:10. No 150-sector lead is added, because cue times count from
// the start of the file.
std::string msf(uint32_t lba) {
    char t[16];
    std::snprintf(t, sizeof t, "%02u:%02u:%02u", lba / 4500, (lba / 75) % 60, lba % 75);
    return t;
}

// One disc image and what loading it should give. A null error means success, and then the bytes
// must equal the joined data sectors.
struct DiscCase {
    const char* name;
    // Writes the image into the folder, returns its path; `data` gets the
    // user-data sectors the canonical bytes come from, `length` how many.
    std::function<fs::path(const fs::path& dir, Sectors& data, size_t& length)> write;
    int64_t size_delta = 0;  // added to length * 2048 for the declaration
    const char* error = nullptr;
};

// The test volume with its logical block size (2048, both byte orders).
Sectors donor_volume() {
    Sectors s = build_iso_sectors(sample_iso_files(), "DONOR", 4);
    // Bytes 128 to 131 are the logical block size in both orders: 00 08 is 2048 little-endian, 08
    // 00 is 2048 big-endian. A volume with another size is refused, as a case below shows.
    s[16][128] = 0x00, s[16][129] = 0x08, s[16][130] = 0x08, s[16][131] = 0x00;
    return s;
}

TEST(ModDonorMedia, DiscImagesGiveTheirDataTrackUserData) {
    ModTestDir dir;
    // The cases capture this volume by reference and copy it into data before changing anything,
    // so one case cannot affect the next.
    const Sectors iso = donor_volume();
    const DiscCase cases[] = {
        {"2048-byte sectors are read directly",
         [&](const fs::path& d, Sectors& data, size_t& n) {
             data = iso, n = iso.size();
             write_cooked_image((d / "cooked.iso").string(), iso);
             return d / "cooked.iso";
         }},
        {"raw mode 2 sectors from byte 24",
         [&](const fs::path& d, Sectors& data, size_t& n) {
             data = iso, n = iso.size();
             write_raw_image((d / "raw.bin").string(), iso);
             return d / "raw.bin";
         }},
        {"raw mode 1 sectors from byte 16",
         [&](const fs::path& d, Sectors& data, size_t& n) {
             data = iso, n = iso.size();
             const Bytes img = mode1_image(iso);
             std::ofstream(d / "mode1.bin", std::ios::binary).write(reinterpret_cast<const char*>(img.data()),
                                                                   std::streamsize(img.size()));
             return d / "mode1.bin";
         }},
        {"mixed mode ends at track 2's pregap",
         [&](const fs::path& d, Sectors& data, size_t& n) {
             data = iso, n = iso.size();
             Sectors raw = make_raw_sectors(iso);
             // 150 pregap sectors plus 20 of the audio track. n stays at the ISO length, so the
             // expected bytes stop where the pregap begins.
             for (uint32_t i = 0; i < 150 + 20; ++i) raw.push_back(make_audio_sector(uint32_t(iso.size()) + i));
             write_raw_sectors((d / "mixed.bin").string(), raw);
             // INDEX 00 marks the pregap at the end of the data and INDEX 01 the audio 150 sectors
             // later. Ending the data track at INDEX 01 would take in the 150 pregap sectors.
             write_text((d / "mixed.cue").string(), "FILE \"mixed.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 "
                                                    "00:00:00\n  TRACK 02 AUDIO\n    INDEX 00 " +
                                                        msf(uint32_t(iso.size())) + "\n    INDEX 01 " +
                                                        msf(uint32_t(iso.size()) + 150) + "\n");
             return d / "mixed.cue";
         }},
        {"CHD image through its decoded raw sectors",
         [&](const fs::path& d, Sectors& data, size_t& n) {
             data = iso, n = iso.size();
             ChdTrackSpec track;
             track.sectors = make_raw_sectors(iso);
             write_chd((d / "donor.chd").string(), {track}, ChdWriteOptions{});
             return d / "donor.chd";
         }},
        {"a track shorter than the volume passes",
         [&](const fs::path& d, Sectors& data, size_t& n) {
             data = iso, n = iso.size();
             // The volume claims ten sectors more than the image holds. That is accepted, and the
             // declared size is still the track's own n * 2048 bytes.
             put_volume_size(data, uint32_t(n) + 10, uint32_t(n) + 10);
             write_cooked_image((d / "short.iso").string(), data);
             return d / "short.iso";
         }},
        {"a track longer than the volume",
         [&](const fs::path& d, Sectors& data, size_t& n) {
             // The three extra sectors are counted in the declaration too, so declared size and
             // track agree. The refusal comes from the volume descriptor, which still gives the
             // shorter length.
             data = iso, n = iso.size() + 3;
             data.resize(n, Bytes(2048, 0));
             write_cooked_image((d / "long.iso").string(), data);
             return d / "long.iso";
         },
         0, "donor data-track size does not match"},
        {"volume size copies disagree",
         [&](const fs::path& d, Sectors& data, size_t& n) {
             data = iso, n = iso.size();
             // The little-endian copy is right and the big-endian one is a sector too large, so
             // reading just one of them would miss the mismatch.
             put_volume_size(data, uint32_t(n), uint32_t(n) + 1);
             write_cooked_image((d / "split.iso").string(), data);
             return d / "split.iso";
         },
         0, "donor data-track size does not match"},
        {"declared size is not the track's",
         [&](const fs::path& d, Sectors& data, size_t& n) {
             data = iso, n = iso.size();
             write_cooked_image((d / "size.iso").string(), data);
             return d / "size.iso";
         },
         2048, "donor data-track size does not match"},
        {"no CD001 volume descriptor",
         [&](const fs::path& d, Sectors& data, size_t& n) {
             data = iso, n = iso.size();
             // The identifier CD001 fills bytes 1 to 5 of the descriptor, so this turns it into
             // CD002.
             data[16][5] = '2';
             write_cooked_image((d / "notiso.iso").string(), data);
             return d / "notiso.iso";
         },
         0, "donor disc is not a 2048-byte ISO9660 volume"},
        {"another logical block size",
         [&](const fs::path& d, Sectors& data, size_t& n) {
             data = iso, n = iso.size();
             // Makes both copies read 0x0400, or 1024. They agree with each other, so the value
             // itself is what gets refused.
             data[16][129] = 0x04, data[16][130] = 0x04;
             write_cooked_image((d / "block.iso").string(), data);
             return d / "block.iso";
         },
         0, "donor disc is not a 2048-byte ISO9660 volume"},
        {"an audio-like sector inside the data track",
         [&](const fs::path& d, Sectors& data, size_t& n) {
             data = iso, n = iso.size();
             Sectors raw = make_raw_sectors(iso);
             // Puts an audio sector in the middle of the data track and clears its mode byte, so
             // it is neither mode 1 nor mode 2. The error must name the sector, not just report a
             // digest that differs.
             raw[20] = make_audio_sector(20);
             raw[20][15] = 0;
             write_raw_sectors((d / "hole.bin").string(), raw);
             return d / "hole.bin";
         },
         0, "donor volume contains a non-data sector"},
        {"a missing image",
         [&](const fs::path& d, Sectors& data, size_t& n) {
             data = iso, n = iso.size();
             return d / "absent.iso";
         },
         0, "cannot open donor disc"},
        {"a folder in the image's place",
         [&](const fs::path& d, Sectors& data, size_t& n) {
             data = iso, n = iso.size();
             // The path exists but cannot be read as an image, so it gets the same error as a
             // missing file.
             fs::create_directories(d / "folder.iso");
             return d / "folder.iso";
         },
         0, "cannot open donor disc"},
    };
    for (const DiscCase& c : cases) {
        SCOPED_TRACE(c.name);
        Sectors data;
        size_t length = 0;
        // Has to run first: it writes the image and fills data and length, from which the expected
        // bytes and the declaration are made.
        const fs::path path = c.write(dir.dir(), data, length);
        const Bytes want = joined(data, std::min(length, data.size()));
        // Computed as a signed number so that size_delta can go either way, then converted for the
        // loader.
        const uint64_t size = uint64_t(int64_t(length) * 2048 + c.size_delta);
        std::shared_ptr<const Bytes> out;
        // Starts with old text, so success has to clear it and a refusal has to replace it.
        std::string error = "stale";
        // The digest is taken from the expected bytes themselves, so a refused case fails on its
        // own fault and not on a made-up digest.
        const bool ok = load_mod_media(path, "psx-disc", size, sha(want), out, &error);
        if (c.error) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(out, nullptr);
            continue;
        }
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(error, "");
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(*out, want);
    }
}

Bytes rom_big_endian() {
    // 4096 is a multiple of 4, as the word reversal in the test needs. The fill makes neighbouring
    // bytes differ, so a wrong byte order shows, and the first four bytes are the header word that
    // tells the order.
    Bytes b(4096);
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 7 + 3);
    b[0] = 0x80, b[1] = 0x37, b[2] = 0x12, b[3] = 0x40;
    return b;
}

TEST(ModDonorMedia, CartridgeImagesOfEveryByteOrderGiveTheSameBytes) {
    ModTestDir dir;
    const Bytes be = rom_big_endian();
    Bytes swapped = be, little = be;
    // Swapping pairs turns the header 80 37 12 40 into 37 80 40 12. Reversing groups of four on
    // the next line turns it into 40 12 37 80.
    for (size_t i = 0; i < be.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    for (size_t i = 0; i < be.size(); i += 4) std::reverse(little.begin() + long(i), little.begin() + long(i) + 4);
    // The three images share one file name, so the byte order has to be found from the content and
    // not from the extension.
    for (const Bytes* image : std::initializer_list<const Bytes*>{&be, &swapped, &little}) {
        const fs::path p = dir.write("rom.z64", std::string(image->begin(), image->end()));
        std::shared_ptr<const Bytes> out;
        std::string error;
        // The declared digest is that of the big-endian form in the three rounds, so it is checked
        // after the bytes are reordered.
        ASSERT_TRUE(load_mod_media(p, "n64-rom", be.size(), sha(be), out, &error)) << error;
        EXPECT_EQ(*out, be);
    }
    // A plain file is taken as it is.
    const fs::path p = dir.write("swapped.bin", std::string(swapped.begin(), swapped.end()));
    std::shared_ptr<const Bytes> out;
    // The same swapped bytes under the "file" format keep their order and match their own digest.
    ASSERT_TRUE(load_mod_media(p, "file", swapped.size(), sha(swapped), out, nullptr));
    EXPECT_EQ(*out, swapped);
}

// Lives at file scope because the hook is a plain function and cannot carry a counter. The test
// sets it to zero before counting.
int s_reads = 0;
void count_read(const fs::path&) { ++s_reads; }

// One declaration that must be refused, with the content on disk and the exact error. size and
// sha256 are what is declared and may differ from the content.
struct FileCase {
    const char* name;
    const char* format;
    Bytes content;  // empty: no file
    uint64_t size;
    std::string sha256;  // "" = the content's
    const char* error;
};

TEST(ModDonorMedia, FileDeclarationsAndContentAreChecked) {
    ModTestDir dir;
    const Bytes be = rom_big_endian();
    // small is a multiple of 4 but under 64 bytes, odd is over 64 but no multiple of 4, and zeros
    // has a valid size with a first word that fits no byte order. Each gets past the checks before
    // the one it is meant to fail.
    const Bytes small(60, 0x80), odd(66, 0x80), zeros(128, 0);
    const std::string upper(64, 'A');
    // The first four rows break the declaration itself while the file stays the same 4096 bytes,
    // so their error cannot come from the content. The later rows have a well-formed size and
    // digest.
    const FileCase cases[] = {
        {"size 0", "file", be, 0, "", "invalid donor size or SHA-256"},
        {"above 512 MiB", "file", be, k_mod_donor_max_bytes + 1, "", "invalid donor size or SHA-256"},
        {"upper-case digest", "file", be, be.size(), upper, "invalid donor size or SHA-256"},
        {"short digest", "file", be, be.size(), std::string(63, 'a'), "invalid donor size or SHA-256"},
        {"unknown format", "zip", be, be.size(), "", "unsupported donor media format"},
        {"size on disk differs", "file", be, be.size() + 1, "", "donor file size does not match"},
        {"cartridge below 64 bytes", "n64-rom", small, small.size(), "", "invalid N64 ROM size"},
        {"cartridge not a multiple of 4", "n64-rom", odd, odd.size(), "", "invalid N64 ROM size"},
        {"cartridge of no known order", "n64-rom", zeros, zeros.size(), "", "unrecognized N64 ROM byte order"},
        {"other bytes", "file", be, be.size(), sha(zeros), "donor SHA-256 does not match"},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = dir.write("donor.bin", std::string(c.content.begin(), c.content.end()));
        std::shared_ptr<const Bytes> out;
        std::string error;
        EXPECT_FALSE(load_mod_media(p, c.format, c.size, c.sha256.empty() ? sha(c.content) : c.sha256, out, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(out, nullptr);
    }
    // A size that differs on disk fails before anything is read.
    const fs::path p = dir.write("donor.bin", std::string(be.begin(), be.end()));
    s_reads = 0;
    mod_media_set_pre_read_hook_for_test(count_read);
    std::shared_ptr<const Bytes> unread;
    // Four bytes less than the file holds. The count of 0 below shows that the size on disk is
    // compared before the hook and the read.
    EXPECT_FALSE(load_mod_media(p, "file", be.size() - 4, sha(be), unread, nullptr));
    EXPECT_EQ(s_reads, 0);
    // The matching load is the control: it brings the count to 1, which proves the hook was
    // installed when the earlier count stayed at 0.
    EXPECT_TRUE(load_mod_media(p, "file", be.size(), sha(be), unread, nullptr));
    EXPECT_EQ(s_reads, 1);
    // The hook outlives this test unless it is cleared, and would then run in later loads.
    mod_media_set_pre_read_hook_for_test(nullptr);
    // The declaration is refused before the file is looked for.
    std::string error;
    std::shared_ptr<const Bytes> out;
    // Both the size and the path are wrong here. Getting the declaration error shows which of the
    // two is checked first.
    EXPECT_FALSE(load_mod_media(dir.dir() / "absent", "file", 0, sha(be), out, &error));
    EXPECT_EQ(error, "invalid donor size or SHA-256");
    // A missing file gives the file system's reason with its path.
    EXPECT_FALSE(load_mod_media(dir.dir() / "absent", "file", 10, sha(be), out, &error));
    // Looks for the path alone, because the rest of the text comes from the file system and
    // differs between platforms.
    EXPECT_NE(error.find((dir.dir() / "absent").string()), std::string::npos) << error;
}

// Adds four bytes to the end of the file. Together with shrink, which cuts one byte, it covers a
// change of size in both directions.
void grow(const fs::path& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "more"; }
void shrink(const fs::path& p) { fs::resize_file(p, fs::file_size(p) - 1); }

// The hook runs after the size on disk has been accepted and before the read, so changing the file
// there imitates another program writing to it at the worst moment.
TEST(ModDonorMedia, AFileThatChangesSizeWhileReadIsRefused) {
    ModTestDir dir;
    const Bytes be = rom_big_endian();
    for (void (*change)(const fs::path&) : {grow, shrink}) {
        // Written anew for each change, because the previous hook left the file with a different
        // size.
        const fs::path p = dir.write("donor.bin", std::string(be.begin(), be.end()));
        mod_media_set_pre_read_hook_for_test(change);
        std::shared_ptr<const Bytes> out;
        std::string error;
        // The declared size and digest fit the file as first written, so the refusal has to come
        // from the read noticing more or fewer bytes than expected.
        EXPECT_FALSE(load_mod_media(p, "file", be.size(), sha(be), out, &error));
        // Cleared before the checks, so the hook is gone whatever they find.
        mod_media_set_pre_read_hook_for_test(nullptr);
        EXPECT_EQ(error, "cannot read complete donor file");
        EXPECT_EQ(out, nullptr);
    }
}

}  // namespace
