// MDEC machine-state section: a 340-byte header, then the received parameter
// halfwords and the output bytes.
#include <cstring>

#include "runtime/core/timing/cycles.h"
#include "runtime/devices/mdec/mdec.h"
#include "runtime/devices/mdec/mdec_internal.h"
#include "runtime/state/section_io.h"

namespace {

// Saves the decoder record to a byte section and restores it, using one field walk for both
// directions so that the layouts cannot drift apart. Writing copies the record into an MdecImage,
// then streams the header and the payload. Reading checks the whole header, grows the buffers, and
// only then changes the record, so a rejected section leaves the decoder state as it was. The time
// of the last colour decode travels as an age, because the cycle counter may differ at load.
constexpr uint32_t k_version = 2;
constexpr uint32_t k_header_bytes = 340;
constexpr uint32_t k_max_params = 0x400000;
constexpr uint32_t k_max_output = 0x800000;
constexpr uint32_t k_max_expected = 0xFFFF * 2;  // largest decode command

// The header as the section holds it.
struct MdecImage {
    // Fields here need not match the section's byte layout; header_fields alone sets the order and
    // the padding.
    uint32_t version;
    uint32_t command, expected, last_status;
    uint32_t blocks_decoded, rle_blocks, result_code, consumed, given;
    uint32_t dma_in_words, out_words_read, empty_reads;
    uint32_t output_pos;
    uint8_t bit15, signed_out, depth, current_block, receiving, data_in_enable, data_out_enable;
    uint8_t quant_y[64], quant_c[64];
    int16_t idct[64];
    uint32_t received, output_length;
    int64_t age;  // cycles since the last colour decode, -1 for never
};

// The order of these calls is the format: moving, adding or resizing one breaks existing sections.
// The fields and pads add up to 340 bytes, which the last call checks.
void header_fields(Kelvane::SectionIo& io, MdecImage& v) {
    io.u32(v.version);
    io.u32(v.command);
    io.u32(v.expected);
    io.u32(v.last_status);
    io.u32(v.blocks_decoded);
    io.u32(v.rle_blocks);
    io.u32(v.result_code);
    io.u32(v.consumed);
    io.u32(v.given);
    io.u32(v.dma_in_words);
    io.u32(v.out_words_read);
    io.u32(v.empty_reads);
    io.u32(v.output_pos);
    // Thirteen 4-byte fields end at offset 52; these bytes carry no field but keep the flags
    // starting at 60.
    io.pad(8);
    io.u8(v.bit15);
    io.u8(v.signed_out);
    io.u8(v.depth);
    io.u8(v.current_block);
    io.u8(v.receiving);
    io.pad(1);
    io.u8(v.data_in_enable);
    io.u8(v.data_out_enable);
    io.array(v.quant_y);
    io.array(v.quant_c);
    io.array(v.idct);
    io.u32(v.received);
    io.u32(v.output_length);
    io.i64(v.age);
    io.expect_offset(k_header_bytes);
}

// The payload after the header; a missing buffer is written as zeros.
void payload_fields(Kelvane::SectionIo& io, int16_t* input, uint32_t count, uint8_t* output, uint32_t length) {
    for (uint32_t i = 0; i < count; ++i) {
        // A local copy is streamed so that writing works without a buffer. Reading stores through
        // `input`, which must then hold `count` halfwords.
        int16_t h = input ? input[i] : 0;
        io.i16(h);
        if (io.reading()) input[i] = h;
    }
    if (output) io.bytes(output, length);
    else io.pad(length);
}

// Reads the header and checks it against the section size and what a running
// decoder can hold: other values would let later writes run past the input
// buffer or misreport the status.
bool read_header(const uint8_t* b, size_t size, MdecImage& v) {
    if (!b || size < k_header_bytes) return false;
    Kelvane::SectionIo io = Kelvane::SectionIo::reader(b, k_header_bytes);
    header_fields(io, v);
    if (!io.ok()) return false;
    // Both versions share this layout; they differ only in how mdec_snapshot_read takes an age of
    // 1000.
    if (v.version != 1 && v.version != 2) return false;
    if (v.received > k_max_params || v.output_length > k_max_output || v.output_pos > v.output_length) return false;
    // The subtraction cannot wrap after the size check above, and the sum is 64-bit. With 64
    // halfwords and 100 output bytes, at least 228 bytes must follow the header; extra ones are
    // accepted.
    if (size - k_header_bytes < (uint64_t)v.output_length + 2ull * v.received) return false;
    if (v.expected > k_max_expected) return false;
    if (v.bit15 > 1 || v.signed_out > 1 || v.depth > 3 || v.current_block > 7 || v.receiving > 1 ||
        v.data_in_enable > 1 || v.data_out_enable > 1)
        return false;
    // Outside a transfer `received` only sizes the payload, so it may exceed `expected` there.
    if (v.receiving && v.received > v.expected) return false;
    return true;
}

}  // namespace

// 0 means the size does not fit 32 bits, and mdec_snapshot_write then writes nothing. An idle
// decoder with no output takes just the 340 header bytes.
extern "C" uint32_t mdec_snapshot_bytes(void) {
    const uint64_t n = k_header_bytes + 2ull * mdec.received + mdec.output_length;
    return n > 0xFFFFFFFFull ? 0 : (uint32_t)n;
}

extern "C" uint32_t mdec_snapshot_max_bytes(void) { return k_header_bytes + 2 * k_max_params + k_max_output; }

// `b` must have room for mdec_snapshot_bytes() bytes, taken with the decoder in the same state.
extern "C" void mdec_snapshot_write(uint8_t* b) {
    const uint32_t size = mdec_snapshot_bytes();
    if (!b || size == 0) return;
    // The age stays -1 when no colour decode was recorded or its stamp lies ahead of the clock.
    int64_t age = -1;
    if (mdec_last_color_decode_cycle != k_mdec_no_color_decode) {
        const uint64_t now = psx_get_cycle_count();
        if (now >= mdec_last_color_decode_cycle) age = (int64_t)(now - mdec_last_color_decode_cycle);
    }
    MdecImage v{};
    v.version = k_version;
    v.command = mdec.command;
    v.expected = mdec.expected;
    v.last_status = mdec.last_status;
    v.blocks_decoded = mdec.blocks_decoded;
    v.rle_blocks = mdec.rle_blocks;
    v.result_code = mdec.result_code;
    v.consumed = mdec.consumed;
    v.given = mdec.given;
    v.dma_in_words = mdec.dma_in_words;
    v.out_words_read = mdec.out_words_read;
    v.empty_reads = mdec.empty_reads;
    v.output_pos = mdec.output_pos;
    v.bit15 = mdec.bit15;
    v.signed_out = mdec.signed_out;
    v.depth = mdec.depth;
    v.current_block = mdec.current_block;
    v.receiving = mdec.receiving;
    v.data_in_enable = mdec.data_in_enable;
    v.data_out_enable = mdec.data_out_enable;
    std::memcpy(v.quant_y, mdec.quant_y, sizeof v.quant_y);
    std::memcpy(v.quant_c, mdec.quant_c, sizeof v.quant_c);
    std::memcpy(v.idct, mdec.idct, sizeof v.idct);
    v.received = mdec.received;
    // The full length is saved, bytes already read included, so output_pos still points at the
    // right byte after a load.
    v.output_length = mdec.output_length;
    v.age = age;
    Kelvane::SectionIo io = Kelvane::SectionIo::writer(b, size);
    header_fields(io, v);
    payload_fields(io, mdec.input, mdec.received, mdec.output, mdec.output_length);
}

// Applies the same checks as mdec_snapshot_read without touching the decoder; a read can still
// fail afterwards if a buffer cannot grow.
extern "C" int mdec_snapshot_validate(const uint8_t* b, size_t size) {
    MdecImage v{};
    return read_header(b, size, v) ? 1 : 0;
}

// Returns 1 once everything is restored, 0 with the record's state unchanged. g_mdec_decode_count
// is not part of the section and keeps its value.
extern "C" int mdec_snapshot_read(const uint8_t* b, size_t size) {
    MdecImage v{};
    if (!read_header(b, size, v)) return 0;
    // Grow first so a failed allocation leaves the decoder untouched.
    uint32_t need_in = v.received > v.expected ? v.received : v.expected;
    if (need_in < 1) need_in = 1;
    // The input is sized for the larger of the two counts: a section saved with 10 of 64 halfwords
    // received needs room for all 64, since the rest are stored without a capacity check.
    if (!mdec_grow_input(need_in) || !mdec_grow_output(v.output_length ? v.output_length : 1)) return 0;

    mdec.command = v.command;
    mdec.expected = v.expected;
    mdec.last_status = v.last_status;
    mdec.blocks_decoded = v.blocks_decoded;
    mdec.rle_blocks = v.rle_blocks;
    mdec.result_code = v.result_code;
    mdec.consumed = v.consumed;
    mdec.given = v.given;
    mdec.dma_in_words = v.dma_in_words;
    mdec.out_words_read = v.out_words_read;
    mdec.empty_reads = v.empty_reads;
    mdec.output_pos = v.output_pos;
    mdec.bit15 = v.bit15;
    mdec.signed_out = v.signed_out;
    mdec.depth = v.depth;
    mdec.current_block = v.current_block;
    mdec.receiving = v.receiving;
    // The section has only a padding byte here, so the field gets a fixed value rather than
    // keeping the one from before the load.
    mdec.reserved = 0;
    mdec.data_in_enable = v.data_in_enable;
    mdec.data_out_enable = v.data_out_enable;
    std::memcpy(mdec.quant_y, v.quant_y, sizeof mdec.quant_y);
    std::memcpy(mdec.quant_c, v.quant_c, sizeof mdec.quant_c);
    std::memcpy(mdec.idct, v.idct, sizeof mdec.idct);
    mdec.received = v.received;
    mdec.output_length = v.output_length;
    // The first reader covered the header alone, so the payload gets its own, starting right after
    // it.
    Kelvane::SectionIo io = Kelvane::SectionIo::reader(b + k_header_bytes, size - k_header_bytes);
    payload_fields(io, mdec.input, v.received, mdec.output, v.output_length);

    const uint64_t now = psx_get_cycle_count();
    const int64_t age = v.age;
    // The age is counted back from the present clock: 3000 loaded at cycle 10000 gives 7000.
    // Loaded at cycle 2000 it would fall before cycle 0 and wrap, so it becomes "never", as does
    // an age of 1000 in a version 1 section.
    if (age == -1 || (age > 0 && (uint64_t)age > now) || (v.version == 1 && age == 1000))
        mdec_last_color_decode_cycle = k_mdec_no_color_decode;
    else
        mdec_last_color_decode_cycle = now - (uint64_t)age;
    return 1;
}
