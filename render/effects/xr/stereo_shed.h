// Whether to skip a stereo eye pair: while the pairs' running average costs
// more than their budget, skip them, but render one probe pair after a bounded
// streak so that the average keeps being measured. Pure code; the caller
// supplies host milliseconds.
#pragma once
#include <cstdint>

struct StereoShedPolicy {
    int32_t enabled;
    double budget_ms;
    double probe_ms;      // longest streak before a probe pair
    uint32_t max_streak;  // most consecutive sheds before a probe pair
    double hysteresis;    // a streak ends below budget x hysteresis
    double avg_ms;
    int32_t streaking;
    int32_t probe;  // the next noted pair is a probe measurement
    uint32_t streak_sheds;
    uint64_t streak_start_ms;
    uint64_t last_pair_ms;
    int32_t has_pair;
    uint64_t pairs;
    uint64_t total_sheds;
};

extern "C" {
void stereo_shed_policy_init(StereoShedPolicy* p);
// PSX_STEREO_SHED, PSX_STEREO_SHED_PROBE_MS, PSX_STEREO_SHED_MAX_STREAK and
// PSX_STEREO_SHED_HYSTERESIS, each only when set.
void stereo_shed_policy_configure_from_env(StereoShedPolicy* p);
void stereo_shed_policy_set_budget(StereoShedPolicy* p, double ms);
// Forgets the streak and the average; settings, totals and the last pair stay.
void stereo_shed_policy_reset(StereoShedPolicy* p);
int stereo_shed_policy_should_shed(StereoShedPolicy* p, uint64_t now_ms);
void stereo_shed_policy_note_pair(StereoShedPolicy* p, double pair_ms, uint64_t now_ms, int rendered);
uint32_t stereo_shed_policy_streak_sheds(const StereoShedPolicy* p);
uint32_t stereo_shed_policy_streak_ms(const StereoShedPolicy* p, uint64_t now_ms);
double stereo_shed_policy_avg_ms(const StereoShedPolicy* p);
uint64_t stereo_shed_policy_pair_age_ms(const StereoShedPolicy* p, uint64_t now_ms);
}
