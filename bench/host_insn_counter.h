// Host instructions the benchmark thread retires, from the processor's own
// counter where the kernel offers one; callgrind's figure without callgrind.
#pragma once
#include <benchmark/benchmark.h>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

class HostInsnCounter {
public:
    HostInsnCounter() {
        perf_event_attr a{};
        a.type = PERF_TYPE_HARDWARE;
        a.size = sizeof a;
        a.config = PERF_COUNT_HW_INSTRUCTIONS;
        a.disabled = 1;
        a.exclude_kernel = 1;
        a.exclude_hv = 1;
        fd_ = int(syscall(SYS_perf_event_open, &a, 0, -1, -1, 0));
    }
    HostInsnCounter(const HostInsnCounter&) = delete;
    HostInsnCounter& operator=(const HostInsnCounter&) = delete;
    ~HostInsnCounter() {
        if (fd_ >= 0) close(fd_);
    }
    void start() {
        if (fd_ < 0) return;
        ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
        ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
    }
    // Instructions since start; 0 without a counter.
    uint64_t stop() {
        if (fd_ < 0) return 0;
        ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
        uint64_t n = 0;
        return read(fd_, &n, sizeof n) == sizeof n ? n : 0;
    }

private:
    int fd_ = -1;
};

// host_per_guest beside the rates, when the platform counted anything.
inline void report_host_per_guest(benchmark::State& state, uint64_t host, uint64_t guest) {
    if (host && guest) state.counters["host_per_guest"] = double(host) / double(guest);
}
