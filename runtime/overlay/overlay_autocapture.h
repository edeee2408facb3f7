// Overlay autocapture: once per host frame, a capture of fresh RAM code for
// the background compiler when enough of it ran, with rate limits, retries and
// back-off for requests that cannot bring anything new.
#pragma once
#include <cstdint>

struct PsxCodeProvider;
struct CaptureSnapshot;

extern "C" {
void overlay_autocapture_set_enabled(int on);
void overlay_autocapture_tick(void);
void overlay_autocapture_shutdown(void);
void overlay_autocapture_get_status(int* enabled, uint64_t* triggers, uint64_t* last_dispatch_delta);
uint64_t overlay_autocapture_last_insns_delta(void);
void overlay_autocapture_get_futility(uint32_t* backoff, uint64_t* futile);
const char* overlay_autocapture_gate_name(void);
uint64_t overlay_autocapture_ms_since_sample(void);
void overlay_autocapture_get_gates(int* active, int* write_state, int* job_present, uint32_t* job_attempts,
                                   int* provider_pending, uint32_t* provider_attempts);
// The job waiting for a retry, for the capture store's shutdown step (null
// when none); the caller owns it afterwards.
CaptureSnapshot* overlay_autocapture_take_held_job(void);
// Gate names by number; "none" for 0 and anything unknown.
const char* overlay_autocapture_gate_label(int gate);
// Retry spacing after the n-th failed attempt, in host frames.
uint32_t overlay_autocapture_retry_frames(uint32_t attempts);

// Test-only: power-on state (joins a running writer); the clock and the
// provider the tick uses (null restores the host's).
void overlay_autocapture_reset_for_test(void);
void overlay_autocapture_set_clock_for_test(uint64_t (*now_ms)(void));
void overlay_autocapture_set_provider_for_test(const PsxCodeProvider* provider, int use);
// Test-only: the next writes fail as if the disk refused them.
void overlay_autocapture_fail_writes_for_test(int fail);
// Test-only: the pending signature and the next allowed frame and time.
uint64_t overlay_autocapture_pending_signature(void);
void overlay_autocapture_next_allowed(uint64_t* frame, uint64_t* ms);
}
