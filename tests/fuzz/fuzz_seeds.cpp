/*
 * Makes small inputs by driving the project's own writers and collects them in one vector that
 * make_fuzz_seeds hands from builder to builder. Disc, cue, executable and memory card seeds are
 * put together in memory, while the CHD seeds pass through a scratch file that is read back and
 * removed. Device seeds come from global device state: reset, take a snapshot, write a few
 * registers, take another, reset again. That order matters, because a register left set would show
 * up in later snapshots. Some inputs are cut short to stay within the 16 KiB that the replay test
 * allows for a seed.
 */
#include "tests/fuzz/fuzz_seeds.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/icache.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/devices/mdec/mdec.h"
#include "runtime/devices/sio/memcard.h"
#include "runtime/devices/sio/sio.h"
#include "runtime/devices/spu/spu.h"
#include "runtime/core/dispatch/data_shards.h"
#include "runtime/devices/timers/timers.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/include/cpu_state.h"
#include "tests/support/chd_writer.h"
#include "tests/support/disc_writer.h"

namespace kelvane_test {

namespace {

// A file that can't be opened gives an empty vector, not an error.
std::vector<uint8_t> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string scratch(const std::string& name) { return std::string(KELVANE_TEST_OUT_DIR) + "/fuzz-seed-" + name; }

// A small volume: the sectors from the volume descriptor on.
std::vector<std::vector<uint8_t>> small_volume() {
    std::vector<IsoFile> files;
    const std::string cnf = "BOOT = cdrom:\\SLUS_000.01;1\r\n";
    files.push_back({"SYSTEM.CNF", std::vector<uint8_t>(cnf.begin(), cnf.end())});
    files.push_back({"DATA/A.TXT", {'a', 'b', 'c'}});
    auto sectors = build_iso_sectors(files, "FUZZ");
    // ISO 9660 keeps the first 16 sectors as a system area, so the volume descriptor at sector 16
    // becomes element 0. Callers that need a disc address add the 16 back.
    sectors.erase(sectors.begin(), sectors.begin() + 16);
    return sectors;
}

void add_disc_seeds(std::vector<FuzzSeed>& out) {
    const auto volume = small_volume();
    // One byte goes ahead of the sectors in each seed: 0 for the cooked form, 1 for the raw form.
    FuzzSeed cooked{"disc", "seed-cooked", {0}};
    FuzzSeed raw{"disc", "seed-raw", {1}};
    for (size_t i = 0; i < volume.size(); ++i) {
        cooked.bytes.insert(cooked.bytes.end(), volume[i].begin(), volume[i].end());
        // The raw sector is built with its address on the disc, so element 0 of the cut volume is
        // sector 16 again.
        const auto s = make_raw_sector(uint32_t(16 + i), volume[i]);
        raw.bytes.insert(raw.bytes.end(), s.begin(), s.end());
    }
    out.push_back(cooked);
    out.push_back(raw);
}

void add_cue_seeds(std::vector<FuzzSeed>& out) {
    // The sheets differ in form as well as content: CRLF and LF line ends, quoted and bare file
    // names, "01" and "1" as track numbers, and tracks in separate files or in one. Times are
    // minutes:seconds:frames with 75 frames to the second, so in the last sheet the audio track
    // has index 0 at frame 10 and index 1 at frame 12.
    const char* sheets[][2] = {
        {"seed-data", "FILE \"data.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n"},
        {"seed-two-files",
         "FILE \"data.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
         "FILE \"audio.bin\" BINARY\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 00 00:00:00\n"
         "    INDEX 01 00:00:01\n  POSTGAP 00:00:10\n"},
        {"seed-one-file", "FILE data.bin BINARY\n TRACK 1 MODE1/2048\n  INDEX 1 00:00:00\n TRACK 2 AUDIO\n"
                          "  INDEX 0 00:00:10\n  INDEX 1 00:00:12\n"},
    };
    // strlen leaves the terminating zero out of the seed, as in a real text file.
    for (const auto& s : sheets) out.push_back({"cue", s[0], std::vector<uint8_t>(s[1], s[1] + std::strlen(s[1]))});
}

void add_chd_seeds(std::vector<FuzzSeed>& out) {
    // Unlike small_volume, this keeps the 16 leading sectors, so the index i is the sector address
    // as it stands.
    const auto volume = build_iso_sectors({{"SYSTEM.CNF", {'B', 'O', 'O', 'T'}}}, "FUZZ");
    ChdTrackSpec data;
    for (uint32_t i = 0; i < volume.size(); ++i) data.sectors.push_back(make_raw_sector(i, volume[i]));
    ChdTrackSpec audio;
    audio.type = "AUDIO";
    audio.pregap = 2;
    // In CHD track metadata, a V in front of the pregap type marks the pregap frames as stored in
    // the file.
    audio.pgtype = "VAUDIO";
    for (uint32_t i = 0; i < 3; ++i) audio.sectors.push_back(make_audio_sector(100 + i));
    struct Case {
        const char* name;
        ChdCodec codec;
        // A CD frame in a CHD takes 2448 bytes, 2352 of sector and 96 of subcode, so a hunk has to
        // be a multiple of that: 19584 holds 8 frames and 2448 holds one.
        uint32_t hunk;
    } cases[] = {{"seed-zlib", ChdCodec::Zlib, 19584},
                 {"seed-huff", ChdCodec::Huff, 2448},
                 {"seed-zstd", ChdCodec::Zstd, 19584},
                 {"seed-none", ChdCodec::None, 2448}};
    for (const Case& c : cases) {
        ChdWriteOptions o;
        o.codec = c.codec;
        o.hunk_bytes = c.hunk;
        const std::string path = scratch(std::string(c.name) + ".chd");
        // These two codecs get the data track alone, cut to one or two sectors, with one-frame
        // hunks. Stored without compression, a single 19584-byte hunk would already pass the
        // 16384-byte seed limit. The cut is made on a copy, because the zstd case that follows the
        // huff case still needs the whole track.
        if (c.codec == ChdCodec::None || c.codec == ChdCodec::Huff) {
            ChdTrackSpec one = data;
            one.sectors.resize(c.codec == ChdCodec::None ? 1 : 2);
            write_chd(path, {one}, o);
        } else {
            write_chd(path, {data, audio}, o);
        }
        // The bytes are taken before the scratch file is removed.
        out.push_back({"chd", c.name, read_all(path)});
        std::remove(path.c_str());
    }
}

// Lays out a 2048-byte header followed by the text. text_bytes must be a multiple of 4, because
// the fill loop stores whole words and would otherwise write past the end of the buffer. With 256
// bytes of text the file is 2304 bytes long.
std::vector<uint8_t> exe_file(uint32_t pc, uint32_t load, uint32_t text_bytes, bool guard) {
    std::vector<uint8_t> f(2048 + text_bytes, 0);
    auto put = [&f](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    std::memcpy(f.data(), "PS-X EXE", 8);
    put(0x10, pc);
    put(0x18, load);
    put(0x1C, text_bytes);
    put(0x30, 0x801FFFF0u);
    const char region[] = "Sony Computer Entertainment Inc. for North America area";
    std::memcpy(&f[0x4C], region, sizeof region - 1);
    // The mark and its value go at offsets 2016 to 2027, inside the header, so the text still
    // starts at 2048 and the file length doesn't change.
    if (guard) {
        std::memcpy(&f[0x7E0], "KLVNGRD1", 8);
        put(0x7E8, 16);
    }
    // The offset goes into the 16-bit immediate field, so each word is different: 0x24080000,
    // 0x24080004 and so on. Text above 64 KiB would carry into the register fields.
    for (uint32_t i = 0; i < text_bytes; i += 4) put(2048 + i, 0x24080000u + i);  // addiu t0, zero, i
    return f;
}

void add_exe_seeds(std::vector<FuzzSeed>& out) {
    out.push_back({"exe", "seed-plain", exe_file(0x80010000u, 0x80010000u, 256, false)});
    // The entry point lies 16 bytes past the load address here, where the plain seed starts at the
    // load address itself.
    out.push_back({"exe", "seed-guard", exe_file(0x80010010u, 0x80010000u, 512, true)});
}

void add_memcard_seeds(std::vector<FuzzSeed>& out) {
    std::vector<uint8_t> card(MEMCARD_IMAGE_BYTES);
    memcard_format(card.data());
    // One save in block 1: directory frame 1 in use, its title frame set.
    uint8_t* dir = &card[128];
    // Bytes 4 and 5 hold the low half of the file size in little-endian order: 00 20 is 0x2000, or
    // 8192, one block. FF FF in bytes 8 and 9 means that no block follows this one.
    dir[0] = 0x51;
    dir[4] = 0x00;
    dir[5] = 0x20;
    dir[8] = 0xFF;
    dir[9] = 0xFF;
    std::memcpy(dir + 10, "BASLUS-00001FUZZ", 16);
    // The last byte of a directory frame is the XOR of the 127 before it. It is worked out after
    // the last change to the frame; a field set later would leave the checksum wrong.
    uint8_t x = 0;
    for (int i = 0; i < 127; ++i) x ^= dir[i];
    dir[127] = x;
    std::memcpy(&card[8192], "SC\x11\x01", 4);
    FuzzSeed directory{"memcard", "seed-directory", {0}};
    // A full card image is 128 KiB, so the seeds take only its start. This one is the lead byte
    // and the first 4096 bytes, which include the directory frame set above.
    directory.bytes.insert(directory.bytes.end(), card.begin(), card.begin() + 4096);
    out.push_back(directory);
    FuzzSeed tail{"memcard", "seed-tail", {0}};
    // All of block 0, then 64 pattern bytes in place of block 1, which makes 1 + 8192 + 64 = 8257
    // bytes.
    tail.bytes.insert(tail.bytes.end(), card.begin(), card.begin() + 8192);
    for (int i = 0; i < 64; ++i) tail.bytes.push_back(uint8_t(i * 7));
    out.push_back(tail);
    FuzzSeed short_file{"memcard", "seed-short", {1}};
    // Two frames of 128 bytes: the header frame and the directory frame in use.
    short_file.bytes.insert(short_file.bytes.end(), card.begin(), card.begin() + 256);
    out.push_back(short_file);
}

// Gives the writer a zeroed buffer of exactly the requested size and returns it. The writer must
// take a pointer and a size; the lambdas below adapt the snapshot functions whose signature
// differs.
template <class Write>
std::vector<uint8_t> section(uint32_t bytes, Write write) {
    std::vector<uint8_t> out(bytes);
    write(out.data(), out.size());
    return out;
}

// Each device is reset before its first snapshot, so the power-on seed doesn't depend on what ran
// earlier in the process, and reset again once its last seed is taken.
void add_section_seeds(std::vector<FuzzSeed>& out) {
    timers_power_on_reset();
    out.push_back({"timers", "seed-power-on", section(timers_snapshot_bytes(), timers_snapshot_write)});
    timers_write(0x1F801104u, 0x0158u);
    timers_write(0x1F801108u, 0x1234u);
    timers_write(0x1F801124u, 0x0200u);
    out.push_back({"timers", "seed-modes", section(timers_snapshot_bytes(), timers_snapshot_write)});
    timers_power_on_reset();

    gpu_power_on_reset();
    auto gpu_write_section = [](uint8_t* b, size_t) { gpu_snapshot_write(b); };
    out.push_back({"gpu", "seed-power-on", section(gpu_snapshot_bytes(), gpu_write_section)});
    // Sets the drawing area corner to (8, 8), then starts a copy to VRAM at x 32, y 16 of 4 by 4
    // pixels. That copy needs 16 pixels, or 8 words, and gets one, so the snapshot catches an
    // upload in progress.
    for (uint32_t w : {0xE3000000u | 8u << 10 | 8u, 0xA0000000u, 0x00100020u, 0x00040004u, 0x12345678u})
        gpu_write_gp0(w);
    out.push_back({"gpu", "seed-upload", section(gpu_snapshot_bytes(), gpu_write_section)});
    gpu_power_on_reset();

    dma_power_on_reset();
    auto dma_write_section = [](uint8_t* b, size_t) { dma_snapshot_write(b); };
    out.push_back({"dma", "seed-power-on", section(dma_snapshot_bytes(), dma_write_section)});
    dma_write(0x1F8010F0u, 0x07654321u);
    dma_write(0x1F8010A0u, 0x00100000u);
    dma_write(0x1F8010A4u, 0x00000010u);
    out.push_back({"dma", "seed-registers", section(dma_snapshot_bytes(), dma_write_section)});
    dma_power_on_reset();

    mdec_power_on_reset();
    auto mdec_write_section = [](uint8_t* b, size_t) { mdec_snapshot_write(b); };
    out.push_back({"mdec", "seed-power-on", section(mdec_snapshot_bytes(), mdec_write_section)});
    mdec_write(0x1F801820u, 0x40000001u);  // luminance quant table follows
    // Four words are 16 bytes, less than one 64-byte table, so the snapshot is taken while the
    // decoder still waits for data.
    for (int i = 0; i < 4; ++i) mdec_write(0x1F801820u, 0x01020304u + uint32_t(i));
    out.push_back({"mdec", "seed-receiving", section(mdec_snapshot_bytes(), mdec_write_section)});
    mdec_power_on_reset();

    sio_power_on_reset();
    auto sio_write_section = [](uint8_t* b, size_t n) { sio_snapshot_write(b, uint32_t(n)); };
    out.push_back({"sio", "seed-power-on", section(sio_snapshot_bytes(), sio_write_section)});
    // Control goes first, so that the port is set up when the data byte is written.
    sio_write(0x1F80104Au, 0x1003u);
    sio_write(0x1F801040u, 0x01u);
    out.push_back({"sio", "seed-pad-select", section(sio_snapshot_bytes(), sio_write_section)});
    sio_power_on_reset();

    spu_power_on_reset();
    auto spu_write_section = [](uint8_t* b, size_t) { spu_snapshot_write(b); };
    out.push_back({"spu", "seed-power-on", section(spu_snapshot_bytes(), spu_write_section)});
    spu_write(0x1F801DAAu, 0xC000u);
    spu_write(0x1F801D80u, 0x3FFFu);
    spu_write(0x1F801C00u, 0x1000u);
    spu_write(0x1F801C04u, 0x1000u);
    out.push_back({"spu", "seed-voice", section(spu_snapshot_bytes(), spu_write_section)});
    auto spu_cd_write_section = [](uint8_t* b, size_t) { spu_cd_snapshot_write(b); };
    out.push_back({"spu_cd", "seed-empty", section(spu_cd_snapshot_bytes(), spu_cd_write_section)});
    // A little-endian 8 followed by 32 bytes, which is four bytes for each of 8 frames.
    std::vector<uint8_t> ring = {8, 0, 0, 0};
    for (int i = 0; i < 32; ++i) ring.push_back(uint8_t(i * 9));
    // The ring is loaded into the device and written out again, so the seed is the writer's own
    // output. A ring that the reader refuses adds no seed.
    if (spu_cd_snapshot_read(ring.data(), uint32_t(ring.size())))
        out.push_back({"spu_cd", "seed-frames", section(spu_cd_snapshot_bytes(), spu_cd_write_section)});
    spu_power_on_reset();

    psx_cycles_power_on_reset();
    out.push_back({"cycles", "seed-power-on", section(PSX_CYCLES_STATE_BYTES, psx_cycles_state_write)});
    CPUState cpu = {};
    // Captures cpu by reference, so the second snapshot sees the fields set in between. The
    // structure is local and needs no reset afterwards.
    auto timing = [&cpu](uint8_t* b, size_t n) { psx_cpu_timing_state_write(&cpu, b, n); };
    out.push_back({"cpu_timing", "seed-power-on", section(PSX_CPU_TIMING_STATE_BYTES, timing)});
    cpu.credit_slot = 3;
    cpu.retired_slot = 2;
    // delay_reg and the load_credit index below both name register 8, so the two describe the same
    // register.
    cpu.delay_reg = 8;
    cpu.delay_credit = 1;
    cpu.load_credit[8] = 2;
    cpu.gte_ready_cycle = 20;
    out.push_back({"cpu_timing", "seed-load-pending", section(PSX_CPU_TIMING_STATE_BYTES, timing)});
    psx_cycles_power_on_reset();

    psx_icache_power_on_reset();
    out.push_back({"icache", "seed-power-on", section(PSX_ICACHE_STATE_BYTES, psx_icache_state_write)});
    std::vector<uint8_t> tags = section(PSX_ICACHE_STATE_BYTES, psx_icache_state_write);
    for (size_t i = 0; i < tags.size(); i += 4) {
        // The shift binds tighter than the OR. At i = 4 the tag is 0x00010000 | 16 | 1 =
        // 0x00010011, at i = 8 it is 0x00010020; the low bit is set in every second word.
        const uint32_t tag = 0x00010000u | uint32_t(i) << 2 | (i & 4 ? 1u : 0u);
        std::memcpy(&tags[i], &tag, 4);
    }
    if (psx_icache_state_read(tags.data(), tags.size()))
        out.push_back({"icache", "seed-tags", section(PSX_ICACHE_STATE_BYTES, psx_icache_state_write)});
    psx_icache_power_on_reset();

    // The short form keeps the seeds small; it holds every register and FIFO.
    cdrom_power_on_reset();
    // The snapshot writer fills a full-size buffer, larger than the one passed in, so it writes to
    // a temporary and the first 4935 bytes are copied. The count here must match the size given to
    // section() below.
    auto cdrom_short = [](uint8_t* b, size_t) {
        std::vector<uint8_t> full(cdrom_snapshot_bytes());
        cdrom_snapshot_write(full.data());
        std::memcpy(b, full.data(), 4935);
    };
    out.push_back({"cdrom", "seed-power-on", section(4935, cdrom_short)});
    // Parameters go in before the command byte, because the command takes what is in the parameter
    // FIFO when it is written.
    cdrom_write(0x1F801802u, 0x12u);
    cdrom_write(0x1F801802u, 0x34u);
    cdrom_write(0x1F801801u, 0x19u);  // a test command: response waiting
    out.push_back({"cdrom", "seed-response", section(4935, cdrom_short)});
    cdrom_power_on_reset();
}

// Two shards built by the writer: one RAM read and write, one scratchpad read.
void add_dss_seeds(std::vector<FuzzSeed>& out) {
    // Ranges are pairs of address and length. The lengths 8 and 4 add up to the 12 bytes in
    // read_bytes, which is what read_len has to say, and nread counts pairs, not array elements.
    uint32_t read_ranges[] = {0x1000, 8, 0x800010, 4};
    uint8_t read_bytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    uint32_t write_ranges[] = {0x2000, 4};
    uint8_t write_bytes[4] = {0xAA, 0xBB, 0xCC, 0xDD};
    DsShard s = {};
    s.key = 0x80012340u;
    s.args[0] = 7;
    s.cycles = 120;
    s.regs[1] = 0x1234;
    s.nread = 2;
    // The shard only points at the arrays above, so they must outlive both ds_serialise calls.
    s.read_ranges = read_ranges;
    s.read_bytes = read_bytes;
    s.read_len = 12;
    s.nwrite = 1;
    s.write_ranges = write_ranges;
    s.write_bytes = write_bytes;
    s.write_len = 4;
    std::vector<uint8_t> bytes(ds_file_bytes(&s));
    ds_serialise(&s, bytes.data(), bytes.size());
    out.push_back({"dss", "seed-ram-and-scratchpad", bytes});
    // Lowering the counts is enough to drop the write and the second read; the arrays stay as they
    // are. One read range is left, of 8 bytes, so read_len falls from 12 to 8.
    s.nwrite = 0;
    s.write_len = 0;
    s.nread = 1;
    s.read_len = 8;
    // The size is asked for again after the counts change, and assign clears the bytes of the
    // first shard.
    bytes.assign(ds_file_bytes(&s), 0);
    ds_serialise(&s, bytes.data(), bytes.size());
    out.push_back({"dss", "seed-read-only", bytes});
}

}  // namespace

void add_state_seeds(std::vector<FuzzSeed>& out);  // fuzz_seeds_state.cpp

// A new builder has to be called from here, or the replay test finds no seed for its target.
std::vector<FuzzSeed> make_fuzz_seeds() {
    std::vector<FuzzSeed> out;
    add_disc_seeds(out);
    add_cue_seeds(out);
    add_chd_seeds(out);
    add_exe_seeds(out);
    add_memcard_seeds(out);
    add_section_seeds(out);
    add_dss_seeds(out);
    add_resident_pack_seeds(out);
    add_state_seeds(out);
    add_text_xlate_seeds(out);
    add_config_seeds(out);
    add_rom_patch_seeds(out);
    add_mod_manifest_seeds(out);
    add_mod_state_seeds(out);
    add_mod_zip_seeds(out);
    add_shard_manifest_seeds(out);
    add_hd_hdt1_seeds(out);
    add_duck_pack_seeds(out);
    add_texture_image_seeds(out);
    add_pfx_preset_seeds(out);
    add_launcher_ini_seeds(out);
    return out;
}

}  // namespace kelvane_test
