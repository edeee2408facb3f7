// The handle interface through which the CD-ROM drive uses a disc reader. Mods
// get their chance to serve, extend or patch what the drive reads here.
#pragma once
#include <cstdint>

#include "runtime/cdrom/image/iso_reader.h"

typedef PS1::ISOReader IsoHandle;

#include <string>

IsoHandle* iso_open(const char* path);
// As iso_open; on failure `reason` (when given) receives the reader's message.
IsoHandle* iso_open_reason(const char* path, std::string* reason);
void iso_close(IsoHandle* h);
int iso_read_sector(IsoHandle* h, uint32_t lba, uint8_t* buffer, uint32_t length);
int iso_read_raw_sector(IsoHandle* h, uint32_t lba, uint8_t* buffer, uint32_t length);
int iso_read_subq(IsoHandle* h, uint32_t lba, uint8_t* buffer, uint32_t length, int* out_valid);
uint32_t iso_sector_count(IsoHandle* h);
uint32_t iso_track_count(IsoHandle* h);
int32_t iso_track_start_lba(IsoHandle* h, int32_t track);
int32_t iso_track_pregap_lba(IsoHandle* h, int32_t track);
int iso_track_is_audio(IsoHandle* h, int32_t track);
uint32_t iso_cdda_track_count(IsoHandle* h);
int32_t iso_cdda_track_start_lba(IsoHandle* h, int32_t track);
int32_t iso_cdda_track_pregap_lba(IsoHandle* h, int32_t track);
int iso_cdda_track_is_audio(IsoHandle* h, int32_t track);
uint32_t iso_cdda_sector_count(IsoHandle* h);
int iso_read_cdda_sector(IsoHandle* h, uint32_t lba, uint8_t* buffer, uint32_t length);
