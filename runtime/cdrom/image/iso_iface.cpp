/*
 * Offers a flat set of functions over one disc reader, with the mod runtime layered on top. Sector
 * reads ask the mod runtime first, fall back to the image, and then let the runtime patch the
 * result. Track and sub-channel queries account for one extra track while an extent is appended.
 * The iso_cdda functions answer from a separate mod track table while it has entries, and
 * otherwise pass the question to the plain functions.
 */
#include "runtime/cdrom/image/iso_iface.h"

#include <new>

#include "runtime/host/host_profile.h"
#include "mods/session/mod_runtime.h"

static constexpr uint32_t k_span_tag_disc_read = 16;

// On success the caller owns the handle and releases it with iso_close. On failure the reader is
// deleted here, after its error text has been copied into reason if one was given.
IsoHandle* iso_open_reason(const char* path, std::string* reason) {
    if (!path) {
        if (reason) *reason = "no path";
        return nullptr;
    }
    auto* r = new (std::nothrow) PS1::ISOReader();
    if (!r) {
        if (reason) *reason = "out of memory";
        return nullptr;
    }
    if (!r->Open(path)) {
        if (reason) *reason = r->GetLastError();
        delete r;
        return nullptr;
    }
    return r;
}

IsoHandle* iso_open(const char* path) { return iso_open_reason(path, nullptr); }

void iso_close(IsoHandle* h) {
    if (!h) return;
    h->Close();
    delete h;
}

static int read_common(IsoHandle* h, uint32_t lba, uint8_t* buf, uint32_t len, int raw) {
    const uint32_t need = raw ? 2352 : 2048;
    if (!h || !buf || len < need) return 0;
    const uint64_t t0 = host_span_begin();
    if (!mod_runtime_read_disc_extent(lba, raw, buf, len)) {
        const bool ok = raw ? h->ReadRawSector(lba, buf) : h->ReadSector(lba, buf);
        if (!ok) {
            host_span_end(k_span_tag_disc_read, t0, lba);
            return 0;
        }
    }
    // Patching runs for both sources and covers one sector, however long the buffer is.
    mod_runtime_patch_disc_sector(lba, raw, buf, need);
    host_span_end(k_span_tag_disc_read, t0, lba);
    return 1;
}

int iso_read_sector(IsoHandle* h, uint32_t lba, uint8_t* b, uint32_t len) { return read_common(h, lba, b, len, 0); }
int iso_read_raw_sector(IsoHandle* h, uint32_t lba, uint8_t* b, uint32_t len) { return read_common(h, lba, b, len, 1); }

// Two decimal digits, 59 giving 0x59; hundreds are dropped.
static uint8_t bcd(uint32_t v) { return uint8_t(((v / 10) % 10) << 4 | (v % 10)); }

uint32_t iso_sector_count(IsoHandle* h) { return h ? mod_runtime_disc_sector_count(h->GetSectorCount()) : 0; }

// A start of 0 means that no extent is present.
static bool extent_appended() { return mod_runtime_disc_extent_start() != 0; }

uint32_t iso_track_count(IsoHandle* h) {
    if (!h) return 1;
    return h->TrackCount() + (extent_appended() ? 1 : 0);
}

int32_t iso_track_start_lba(IsoHandle* h, int32_t track) {
    if (!h) return 0;
    if (extent_appended() && track == int32_t(h->TrackCount()) + 1) return int32_t(mod_runtime_disc_extent_start());
    return h->TrackStartLBA(track);
}

int32_t iso_track_pregap_lba(IsoHandle* h, int32_t track) {
    if (!h) return 0;
    if (extent_appended() && track == int32_t(h->TrackCount()) + 1) return int32_t(mod_runtime_disc_extent_start());
    return h->TrackPregapLBA(track);
}

int iso_track_is_audio(IsoHandle* h, int32_t track) { return h && h->TrackIsAudio(track) ? 1 : 0; }

int iso_read_subq(IsoHandle* h, uint32_t lba, uint8_t* q, uint32_t length, int* out_valid) {
    if (!h || !q || !out_valid || length < 12) return 0;
    const uint32_t start = mod_runtime_disc_extent_start();
    if (start != 0 && lba >= start && lba < iso_sector_count(h)) {
        // Sector addresses count from 0, but absolute disc time is 150 frames, two seconds, ahead,
        // so lba 16 is 00:02:16.
        const uint32_t rel = lba - start, abs = lba + 150;
        // Control 4 marks a data track and ADR 1 a position entry.
        q[0] = 0x41;
        q[1] = bcd(h->TrackCount() + 1);
        q[2] = 0x01;
        // A minute is 4500 frames, so rel 4575 gives 01:01:00.
        q[3] = bcd(rel / 4500);
        q[4] = bcd((rel / 75) % 60);
        q[5] = bcd(rel % 75);
        q[6] = bcd(abs / 4500);
        q[7] = bcd((abs / 75) % 60);
        q[8] = bcd(abs % 75);
        q[9] = 0;
        // The CRC covers the ten bytes above and is stored inverted, so it has to come last.
        const uint16_t crc = uint16_t(~PS1::subq_crc16(q, 10));
        q[10] = uint8_t(crc);
        q[11] = uint8_t(crc >> 8);
        *out_valid = 1;
        return 1;
    }
    return h->ReadSubChannelQ(lba, q, out_valid) ? 1 : 0;
}

uint32_t iso_cdda_track_count(IsoHandle* h) {
    const uint32_t n = mod_runtime_cdda_track_count();
    return n ? n : iso_track_count(h);
}

int32_t iso_cdda_track_start_lba(IsoHandle* h, int32_t track) {
    if (mod_runtime_cdda_track_count()) return int32_t(mod_runtime_cdda_track_start(uint32_t(track)));
    return iso_track_start_lba(h, track);
}

int32_t iso_cdda_track_pregap_lba(IsoHandle* h, int32_t track) {
    if (mod_runtime_cdda_track_count()) return int32_t(mod_runtime_cdda_track_start(uint32_t(track)));
    return iso_track_pregap_lba(h, track);
}

int iso_cdda_track_is_audio(IsoHandle* h, int32_t track) {
    const uint32_t n = mod_runtime_cdda_track_count();
    // Track 1 is taken as the data track and the table's others as audio.
    if (n) return track >= 2 && uint32_t(track) <= n ? 1 : 0;
    return iso_track_is_audio(h, track);
}

uint32_t iso_cdda_sector_count(IsoHandle* h) {
    // Index 0 is asked for the total length, not for a track.
    if (mod_runtime_cdda_track_count()) return mod_runtime_cdda_track_start(0);
    return iso_sector_count(h);
}

int iso_read_cdda_sector(IsoHandle* h, uint32_t lba, uint8_t* buf, uint32_t len) {
    if (!h || !buf || len < 2352) return 0;
    if (!mod_runtime_cdda_track_count()) return iso_read_raw_sector(h, lba, buf, len);
    uint32_t image_lba = 0;
    // A result of 1 means buf is filled; 2 means image_lba names a sector to take from the image,
    // read directly and so without the extent or patches of read_common.
    const int r = mod_runtime_read_cdda_sector(lba, buf, len, &image_lba);
    if (r == 1) return 1;
    if (r == 2) return h->ReadRawSector(image_lba, buf) ? 1 : 0;
    return 0;
}
