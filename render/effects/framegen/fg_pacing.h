// Frame-generation pacing: how many in-between frames fit into one guest
// frame, when each is due, and when generation backs off. Pure arithmetic over
// its arguments and small records; the render thread owns the instances.
// Times are seconds unless named ns.
#pragma once
#include <cstdint>

struct FgBreaker {
    double open_until;
    double backoff;
    double last_until;
    double first_backoff;
    double max_backoff;
    double retrip_window;
    int32_t trips;
    const char* reason;  // a static string
};

struct FgCostEstimator {
    double estimate;  // 0: none yet
    int32_t samples;
    int32_t cold_skipped;
    int32_t probes;
    int32_t cold_remaining;
    int32_t probing;
    double over_since;  // -1: not over budget
    double probe_started;
    double probe_interval;
    double probe_interval_initial;
    double probe_interval_max;
    int32_t cap_outliers;
};

struct FgCeiling {
    int32_t current;
    int32_t maximum;
    double last_step;
    double step_period;
};

struct FgPaceClock {
    double expected;
    uint32_t started;
};

// Parameters the system uses.
constexpr double k_fg_brk_redraw[3] = {0.5, 8.0, 2.0};  // first, max back-off, retrip window
constexpr double k_fg_brk_reproject[3] = {0.1, 1.0, 1.0};
constexpr int k_fg_ceiling_max = 15;
constexpr double k_fg_ceiling_step_s = 2.0;
constexpr double k_fg_probe_s = 2.0;
constexpr double k_fg_probe_max_s = 16.0;
constexpr double k_fg_share = 0.85;

int fg_slots(double period, double rate_hz);
double fg_plan_hz(double period, double rate_hz);
double fg_step_s(double period, double rate_hz, int count);
int fg_plan(double period, double rate_hz, double real_cost, double gen_cost, double share, int ceiling);
uint64_t fg_next_due(uint64_t prev_due, uint64_t now, uint64_t step);
double fg_clock_phase(uint64_t elapsed, uint64_t step, uint64_t guest_frame);

void fg_breaker_init(FgBreaker* b, double first, double max, double retrip_window);
double fg_breaker_trip(FgBreaker* b, double now, const char* reason);
int fg_breaker_open(const FgBreaker* b, double now);

void fg_cost_init(FgCostEstimator* e, double probe_interval, double probe_interval_max);
void fg_cost_cold(FgCostEstimator* e, int count);
void fg_cost_add(FgCostEstimator* e, double cost, double budget);
double fg_cost_estimate(FgCostEstimator* e, double now, double budget);

int fg_pace_note(FgPaceClock* c, double now, double period, double tolerance);

void fg_ceiling_init(FgCeiling* c, int max, double step_period);
void fg_ceiling_trip(FgCeiling* c, int n, double now);
int fg_ceiling_get(FgCeiling* c, double now);

// Sets the breaker up for the current method when it is not (method + 1 kept).
void fg_breaker_ready(void);
// The estimator with its defaults; the outlier cap follows the method.
FgCostEstimator* fg_cost_ready(void);
FgCeiling* fg_ceiling_ready(void);
// A trip of the breaker and the ceiling at the clock's now: "guest late"
// (any reason beginning with g) or a backed-up queue. The back-off in force.
double fg_trip(const char* reason);

// The clock of frame generation in ns (rt_now_ns unless a test injects one).
uint64_t fg_now_ns(void);
void fg_set_clock_for_test(uint64_t (*now_ns)(void));
void fg_pacing_power_on_reset(void);
