// Screenshot requests handed from any thread (debug server, mods, hot keys) to
// the presenter, which takes one per presented frame and reports the result.
#pragma once
#include <cstdint>

#include "render/gl/gl_host.h"

// Who asked: a local request may name any path; a remote one (a mod or the
// debug server) only a bare file name, written in the working folder.
enum PresentShotOrigin : int { PRESENT_SHOT_LOCAL = 0, PRESENT_SHOT_REMOTE = 1 };

extern "C" {
// 1 when queued; 0 for an empty path, in headless mode or with the Vulkan renderer.
int present_shot_request(const char* path);
// The same, also refusing paths of 512 bytes or more.
int psx_video_telemetry_capture(const char* path);
// Queues a request. 1 when queued, and *ticket (when given) is the value of
// present_shot_seq() once this very request has been carried out. 0 when
// refused: empty, 512 bytes or longer, not a bare name for a remote origin,
// headless, Vulkan, or the queue is full.
int present_shot_request_from(const char* path, int origin, uint64_t* ticket);
// Shots carried out so far (taken and reported).
uint64_t present_shot_seq(void);
// Result of the last shot carried out.
int present_shot_ok(void);
// Result of the shot with this ticket: 1 written, 0 failed, -1 not carried out
// yet, -2 too old to tell.
int present_shot_result(uint64_t ticket);
// Queue emptied, sequence and results back to zero.
void present_shot_power_on_reset(void);
}
