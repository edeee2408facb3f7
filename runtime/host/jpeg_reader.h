// JPEG through libjpeg-turbo, for every image reader in the program: baseline,
// progressive, greyscale, RGB and CMYK into RGBA8. A file whose entropy-coded
// data names a code no table holds is refused; one that simply ends early
// decodes with the rest left blank, as it always has. Stateless and callable
// from many threads at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// True when the bytes start with a JPEG start marker, after any 0xFF fill bytes.
bool jpeg_reader_is_jpeg(const uint8_t* data, size_t size);

// Width and height from the header alone; false with the reason in *error.
bool jpeg_reader_info(const uint8_t* data, size_t size, int* width, int* height, std::string* error = nullptr);

// Decodes into `out`, which holds width x height x 4 bytes for the size
// jpeg_reader_info gave; false, with the reason, when the file is damaged or
// its header no longer gives that size.
bool jpeg_reader_decode_rgba(const uint8_t* data, size_t size, int width, int height, uint8_t* out,
                             std::string* error = nullptr);

// Both steps with the limits checked between them: at most `max_side` pixels a
// side and `max_pixels` in all. The pixels come from malloc and go back with free.
uint8_t* jpeg_reader_load_rgba(const uint8_t* data, size_t size, int max_side, uint64_t max_pixels, int* width,
                               int* height, std::string* error = nullptr);
