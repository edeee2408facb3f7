// Projection histories: every GTE perspective projection of a guest frame
// recorded with its matrix, paired with the previous frame's, and replayed
// inside a render pass with the matrix blended between the two frames.
// Emulation thread only.
#pragma once
#include <cstdint>

#include "render/effects/trackers/motion.h"

struct CPUState;
struct ProjectionHistory;

struct PSXProjectionStats {
    uint32_t captured, paired, moving, unmatched, rejected, overflow, replayed;
};

enum : uint32_t { PSX_PROJECTION_MAX_CAPACITY = 262144 };

extern "C" {
// Null for capacity 0 or above PSX_PROJECTION_MAX_CAPACITY.
ProjectionHistory* psx_projection_create(uint32_t capacity);
void psx_projection_destroy(ProjectionHistory* history);
void psx_projection_invalidate(ProjectionHistory* history);
// Every history invalidated and the GTE hook removed: after a state load and
// when plug-ins are activated.
void psx_projection_reset_session(void);
// Ignored inside a render pass.
void psx_projection_capture_begin(ProjectionHistory* history);
// frames: guest frames since the previous capture (1..8); max_move: the
// largest translation change per frame, per component.
void psx_projection_capture_end(ProjectionHistory* history, uint32_t frames, double max_move);
// Only inside a render pass; fraction16 of 65536 (larger counts as 65536).
void psx_projection_replay_begin(ProjectionHistory* history, uint32_t fraction16);
void psx_projection_replay_end(ProjectionHistory* history);
void psx_projection_stats(const ProjectionHistory* history, PSXProjectionStats* out);
// The GTE hook: 1 when it replaced the rotation and translation for this command.
int psx_projection_command(CPUState* cpu, uint32_t command);
}
