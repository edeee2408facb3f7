// Host profile clock: one microsecond clock for every component, a ring of
// host spans of 50 µs or more and a ring of per-frame stamps. Wait-free: a
// writer that finds its slot busy drops the record.
#pragma once
#include <cstdint>

extern "C" {

enum HostSpanKind : uint32_t {
    HOST_SPAN_NONE = 0,
    HOST_SPAN_AUTOCAPTURE_TICK = 1,
    HOST_SPAN_PROVIDER_POLL = 2,
    HOST_SPAN_PUBLISH_COMMIT = 3,
    HOST_SPAN_LOADER_RESCAN = 4,
    HOST_SPAN_DLL_REGISTER = 5,
    HOST_SPAN_LAZY_LOAD = 6,
    HOST_SPAN_CAPTURE_ON_DMA = 7,
    HOST_SPAN_CAPTURE_BEFORE_DMA = 8,
    HOST_SPAN_AC_REQUEST = 9,
    HOST_SPAN_AC_DONE_JOIN = 10,
    HOST_SPAN_AC_PREPARE_IMAGE = 11,
    HOST_SPAN_AC_CHILD = 12,
    HOST_SPAN_OVERLAY_DISPATCH = 13,
    HOST_SPAN_MOD_WORK = 14,
    HOST_SPAN_FRAME_PRESENT = 15,
    HOST_SPAN_DISC_READ = 16,
};

enum { HOST_SPAN_RING = 65536, HOST_FRAME_RING = 131072, HOST_SPAN_MIN_US = 50 };

#pragma pack(push, 1)
struct HostSpanRecord {
    uint64_t start_us;
    uint32_t duration_us;
    uint32_t frame;
    uint32_t argument;
    uint16_t kind;
    uint16_t on_emu_thread;
};
#pragma pack(pop)
static_assert(sizeof(HostSpanRecord) == 24);

// Microseconds since the first call (which reads as 0 or close to it).
uint64_t host_clock_us(void);
// Milliseconds of the host's monotonic clock.
uint64_t psx_host_mono_ms(void);
// Returns after about `micros` microseconds (0 returns at once).
void psx_host_sleep_micros(uint32_t micros);
// Capped at 1,000 seconds.
void psx_host_sleep_ms(uint32_t ms);
// The host's performance counter and its ticks per second.
uint64_t host_display_perf_counter(void);
uint64_t host_display_perf_frequency(void);
uint64_t host_span_begin(void);
void host_span_end(uint32_t kind, uint64_t begin_us, uint32_t argument);
void host_span_record(uint32_t kind, uint64_t begin_us, uint64_t duration_us, uint32_t argument);
const char* host_span_kind_name(uint32_t kind);  // "?" above 16
uint64_t host_span_total(void);
bool host_span_get(uint64_t seq, HostSpanRecord* out);

void host_frame_stamp(uint32_t frame, uint32_t value_a, uint32_t value_b);
uint64_t host_frame_stamp_total(void);
bool host_frame_stamp_get(uint64_t seq, uint32_t* frame, uint64_t* time_us, uint32_t* value_a, uint32_t* value_b,
                          uint32_t* faults, uint32_t* read_kib);

// The sampling profiler is not offered on this host: it never starts and
// never has a sample.
void host_sampler_start(void);
int host_sampler_supported(void);
const void* host_sampler_image_base(void);
uint64_t host_sampler_seq(void);
bool host_sampler_get(uint64_t seq, void* record16);
}
