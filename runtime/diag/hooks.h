// Diagnostics hooks of the machine: what it records for the debugger, the
// crash report and the freeze watchdog, and the stops it hands them. debug/
// implements every function here; the machine includes nothing of debug/.
// The flags are plain globals so the hot paths test them inline.
#pragma once
#include <cstdint>

#include "runtime/include/cpu_state.h"

extern "C" {

// ---- frame counter and debugger service points ------------------------------

extern uint64_t g_frame_count;  // current frame number
// The render thread stamps its logs with the frame number while the emulation
// thread advances it: both sides go through these.
inline uint64_t frame_count_shared(void) { return __atomic_load_n(&g_frame_count, __ATOMIC_RELAXED); }
inline void frame_count_set(uint64_t f) { __atomic_store_n(&g_frame_count, f, __ATOMIC_RELAXED); }
// The CPU record handed to the debug server; null before the CPU exists.
extern CPUState* debug_cpu_ptr;
// Runs a pending request on the calling (emulation) thread; returns at once
// when the server never started.
void debug_server_poll(void);
// Bumped by each request debug_server_poll runs: a request may change any
// switch or watch, so what a run took of them once holds only while this
// stays where it was (the polls also come inside a run's register accesses).
extern uint32_t g_debug_requests_run;
// What debug_server_poll notes of each request it runs: the count above,
// and the devices' deadline left to be measured again (a request may write
// a register or move time), which ends a run's steps past the access that
// polled, as a quiet access that moved an event does.
void debug_request_ran(void);
void debug_server_wait_if_paused(void);
// The interpreter polls at each instruction count of a run whose bits under
// this mask are clear: every 4096th while the server takes requests; with no
// server the poll has nothing to do, and the mask is one no run reaches.
extern uint64_t g_debug_poll_mask;

// ---- event ring ---------------------------------------------------------------

// Kinds of the event ring; the names are what its dumps print.
enum EventRingKind : uint16_t {
    EVENT_IRQ_DELIVER = 1,   // an interrupt is delivered to the guest
    EVENT_IRQ_GATE = 2,      // a pending interrupt is held back (detail: the low byte of its IrqOutcome)
    EVENT_ISTAT_RAISE = 3,   // VBlank raise, CD-ROM interrupt presentation (detail: the line)
    EVENT_ISTAT_CHANGE = 4,  // I_STAT differs from its last observed value
    EVENT_DMA_KICK = 5,      // a transfer starts (detail: channel)
    EVENT_DMA_DONE = 6,      // a transfer completes (detail: channel)
    EVENT_MODE = 7,          // reserved name, never posted
    EVENT_DMA_SCHED = 8,     // a transfer step is scheduled (detail: channel)
    EVENT_ENQ = 9,           // a timed device event is scheduled (detail: EventSource)
    EVENT_DEQ = 10,          // a timed device event fires (detail: EventSource)
};

// Sources named by the detail of EVENT_ENQ and EVENT_DEQ.
enum EventSource : uint8_t {
    EVENT_SRC_DMA_BASE = 1,        // plus the DMA channel number
    EVENT_SRC_VBLANK = 16,
    EVENT_SRC_CDROM_COMMAND = 17,  // a command is accepted
    EVENT_SRC_CDROM_SECTOR = 18,   // the first sector of a read is due
    EVENT_SRC_CDROM_IRQ = 19,      // an interrupt is presented
    EVENT_SRC_TIMER_BASE = 24,     // plus the root counter number
    EVENT_SRC_SIO = 28,
};

// What an interrupt check decided, posted to the event ring when it changes.
enum IrqOutcome : uint32_t {
    IRQ_OUTCOME_DELIVERED = 0x100,
    IRQ_OUTCOME_HELD_NESTED = 0x201,    // inside a handler that takes no other
    IRQ_OUTCOME_HELD_COOLDOWN = 0x202,  // the cool-down after a delivery runs
    IRQ_OUTCOME_HELD_DISABLED = 0x203,  // SR's interrupt enable is clear
    IRQ_OUTCOME_HELD_MASKED = 0x204,    // SR masks the controller's line
};

void event_ring_record(uint16_t kind, uint8_t detail);
void event_ring_record_aux(uint16_t kind, uint8_t detail, uint32_t aux);

// ---- GPU timeline -------------------------------------------------------------

enum GpuTimelineKind : uint8_t {
    GPU_TL_VBLANK = 1,
    GPU_TL_DISP_START = 2,
    GPU_TL_DRAW_AREA = 3,
    GPU_TL_LL_START = 4,
    GPU_TL_LL_END = 5,
    GPU_TL_PRESENT = 6,
    GPU_TL_PRESENT_SKIP = 7,
    GPU_TL_DISP_CAPTURE = 8,
    GPU_TL_FILL = 9,
};

// The first value of GPU_TL_PRESENT and GPU_TL_PRESENT_SKIP: what was shown.
enum GpuTimelinePresentFrom : uint32_t {
    GPU_TL_FROM_WIDE = 1,      // the wide framebuffer
    GPU_TL_FROM_VRAM = 2,      // the VRAM surface
    GPU_TL_FROM_SOFTWARE = 3,  // the software picture
    GPU_TL_FROM_HOLD = 4,      // the held frame
};

void gpu_timeline_note(uint8_t kind, uint32_t a, uint32_t b);

// ---- guest threads and restores -----------------------------------------------

// a and b are thread control blocks (from, to) unless said otherwise.
enum ThreadEventKind : int {
    THREAD_EV_CONTEXT_SAVED = 1,       // a = b: the block saved to
    THREAD_EV_CONTEXT_RESTORED = 2,    // b: the block restored from
    THREAD_EV_CHANGE_REQUEST = 3,      // ChangeThread reached the scheduler
    THREAD_EV_CHANGE_REFUSED = 4,      // no process table or an invalid block
    THREAD_EV_CHANGE_TO_SELF = 5,      // the target runs already (extra: ra)
    THREAD_EV_CALLER_NOT_IN_USE = 6,   // the caller's block will not be resumed
    THREAD_EV_TARGET_NOT_IN_USE = 7,
    THREAD_EV_SWITCH = 8,
    THREAD_EV_SWITCH_BACK = 9,         // the switching thread runs again (a: the target)
    THREAD_EV_FIBER_ENTRY = 10,
    THREAD_EV_FIBER_EXIT = 11,         // extra: the resume PC it started at
    THREAD_EV_FIBER_RETURN = 12,       // back to the thread that switched to it
    THREAD_EV_FIBER_DISPATCH_END = 13, // extra: the reason pc became 0
    THREAD_EV_SYSCALL_CHANGE = 20,     // the ChangeThread syscall
    THREAD_EV_SYSCALL_CHANGE_IN_HANDLER = 24,
    THREAD_EV_FIBER_DISPATCH_END_IN_HANDLER = 26,
    THREAD_EV_HANDLER_SWITCH = 30,           // an interrupt handler switched threads
    THREAD_EV_HANDLER_SWITCH_DEFERRED = 31,  // ... with native frames on the stack: later
    THREAD_EV_DEFERRED_SWITCH_RUN = 32,
    THREAD_EV_DEFERRED_SWITCH_DROPPED = 33,  // the thread changed in between
};
void debug_server_log_thread_event(int kind, CPUState* cpu, uint32_t a, uint32_t b, uint32_t extra);

// Long jumps out of an interrupt delivery; value is the jump's value.
enum RestoreEventKind : int {
    RESTORE_EV_STATE_ESCAPE = 1,      // a machine state restore leaves the delivery
    RESTORE_EV_EXCEPTION_ESCAPE = 2,  // a long jump out of the guest's handler is asked for
    RESTORE_EV_HANDLER_RERUN = 3,     // the delivery caught a restore: the handler runs on from the new pc
    RESTORE_EV_HANDLER_LEFT = 4,      // the delivery caught an exception escape and returns
};
void debug_server_log_restore_event(int kind, uint32_t pc, uint32_t value);

// ---- parity trace -------------------------------------------------------------

enum ParityKind : uint32_t {
    PARITY_DISPATCH = 0,
    PARITY_CHANGETHREAD = 1,
    PARITY_RFE = 2,
    PARITY_YIELD = 3,
    PARITY_SAVE = 4,
    PARITY_RESTORE = 5,
    PARITY_TRIGGER = 6,
};

// Non-zero while the write hook has work: armed, not frozen, a watch set. The
// store path tests it before calling parity_trace_note_write.
extern uint32_t g_parity_write_watch;

typedef uint32_t (*PsxParityReader)(CPUState* cpu, uint32_t address);
int parity_trace_is_armed(void);
void parity_trace_record(uint32_t kind, uint32_t pc, uint32_t ra, uint32_t sp, uint32_t extra,
                         PsxParityReader reader, CPUState* cpu);
void parity_trace_note_write(uint32_t address, uint32_t size, uint32_t store_pc);

// ---- device interrupt trace -----------------------------------------------------

// The source of a device trace record is the interrupt line raised.
enum DeviceTraceSource : uint32_t {
    DEVICE_SRC_VBLANK = 0,
    DEVICE_SRC_GPU = 1,
    DEVICE_SRC_CDROM = 2,
    DEVICE_SRC_DMA = 3,
    DEVICE_SRC_TIMER0 = 4,
    DEVICE_SRC_TIMER1 = 5,
    DEVICE_SRC_TIMER2 = 6,
    DEVICE_SRC_SIO0 = 7,
    DEVICE_SRC_SIO1 = 8,
    DEVICE_SRC_SPU = 9,
    DEVICE_SRC_PIO = 10,
};
void device_trace_note(uint32_t source, uint32_t value);

// ---- byte watchpoints ----------------------------------------------------------

// Non-zero while a debug-server byte watchpoint is set: the guest stores on
// the watched addresses' pages (memory_debug_watch_pages) then go through the
// bus, which reports every store it makes here before its bytes change.
extern uint32_t g_debug_write_watch;
void debug_server_note_write(uint32_t address, uint32_t value, uint32_t size);

// ---- memory cards and the controller port -------------------------------------

// Non-zero while a data byte waits for its guest write (read by the store path).
extern uint32_t g_card_data_watch_armed;

void card_read_summary_record(uint32_t slot, uint8_t cmd, uint16_t sector, uint8_t checksum, uint32_t data_idx,
                              const uint8_t* data);
void card_data_writes_arm(uint8_t value, uint32_t state, uint32_t idx, uint32_t slot);
int card_data_writes_check(uint32_t addr, uint32_t value, uint32_t width);

void debug_server_log_sio_write(uint32_t address, uint32_t value, uint32_t width);

// Controller-port steps of the starvation ring (a: the byte or register value).
enum StarvationKind : uint8_t {
    STARV_SIO_TX_WRITE = 1,
    STARV_SIO_RX_READ = 2,
    STARV_SIO_CTRL_WRITE = 4,
    STARV_SIO_MODE_WRITE = 5,
    STARV_SIO_BAUD_WRITE = 6,
    STARV_SIO_SHIFT_START = 7,
    STARV_SIO_TX_BUFFERED = 8,   // a byte waits behind the one shifting
    STARV_SIO_TX_DROPPED = 9,    // both the shifter and the buffer were busy
    STARV_SIO_SHIFT_DONE = 10,   // a: the byte received
    STARV_SIO_ACK = 11,          // the device's acknowledge arrives
    STARV_SIO_SELECT = 12,
    STARV_SIO_DESELECT = 13,
    STARV_SIO_PORT_RESET = 14,
};
void starvation_ring_record(uint8_t kind, uint8_t a, uint8_t b, const void* sio_snapshot);

// ---- dispatch ---------------------------------------------------------------------

void debug_server_trace_dispatch(uint32_t key);
void debug_server_log_probe(void);
void psx_unknown_dispatch_record(uint32_t pc, uint32_t key, uint32_t ra, uint32_t a0, uint32_t a1);
uint64_t crash_trace_dispatch_seq_get(void);
uint32_t crash_trace_dispatch_ring_get(uint32_t index);

enum SegmentMissKind : uint32_t {
    PSX_SEGMENT_MISS_KIND_GAME = 0,
    PSX_SEGMENT_MISS_KIND_BIOS = 1,
};
typedef int (*PsxIsEntryFn)(uint32_t pc);
void psx_segment_miss_record_kind(uint32_t pc, uint32_t home, uint32_t ra, uint32_t sp, uint32_t frame,
                                  uint32_t kind);
// Records a game miss when pc has no body of its own but a mirror has; returns the home or 0.
uint32_t psx_segment_miss_note(uint32_t pc, PsxIsEntryFn is_entry, uint32_t ra, uint32_t sp, uint32_t frame);

// ---- RAM read watch ---------------------------------------------------------------

// A RAM read watch is armed: direct RAM reads of the load routines go through the bus.
extern int g_ram_read_watch_active;
// Records a guest word read of RAM (physical offset) while the watch is armed.
void debug_server_trace_ram_read_watch(uint32_t address, uint32_t value);

// ---- crash report and fatal halt ----------------------------------------------------

// Writes psx_last_run_report.json with the reason; exception is a PsxCrashSignal or null.
void psx_crash_trace_dump(const char* reason, const void* exception);
// How the process is leaving; the pointer is kept, so the text must live on.
void psx_crash_trace_set_exit_origin(const char* origin);

// Stops emulation with a message; does not return.
[[noreturn]] void psx_fatal_halt(const char* message);
// Test seam: when a hook is installed, psx_fatal_halt calls it instead of ending
// the process. The hook must not return (it throws or jumps away).
typedef void (*PsxFatalHaltHook)(const char* message);
void psx_fatal_halt_set_hook(PsxFatalHaltHook hook);
// The message kept by the first fatal halt ("" before any).
const char* psx_fatal_halt_message(void);

// ---- debug-server pad override ----------------------------------------------------

// What the debug server holds for a pad port (its input override commands).
struct DebugPadOverride {
    int32_t buttons;    // the pad word, or -1 for the device's own
    int32_t sticks_set; // 1: sticks replace the device's
    uint8_t sticks[4];  // lx, ly, rx, ry
    int32_t connected;  // -1 automatic, 0 or 1
    int32_t pad_type;   // -1 automatic, else the device's type code
};
// Asked by the pad device at the start of every exchange on port (0: port 1).
// 1 when anything is overridden. A pressed word counts down once per frame
// however often the guest reads its pad.
int debug_pad_override(int port, DebugPadOverride* out);

// ---- PC probes ----------------------------------------------------------------------

// Non-zero while the probe table is armed (PC_PROBE_TABLE) or a dirty break
// or cycle watch waits for a guest address (PC_PROBE_BREAK_WATCH): the
// interpreter then runs every instruction through its hooked step, which
// reports it here.
enum : uint32_t { PC_PROBE_TABLE = 1, PC_PROBE_BREAK_WATCH = 2 };
extern uint32_t g_pc_probe_armed;
void pc_probe_note(CPUState* cpu, uint32_t pc);

// ---- freeze watchdog ------------------------------------------------------------------

// Progress check, every 65,536 cycles of device service.
void starvation_watchdog_check(void);
// Guest PC sample into the watchdog ring, every 0x100000 cycles.
void starvation_ring_pc_sample(void);
// The host loop is alive.
void starvation_watchdog_heartbeat(void);

// ---- recorders of the renderer ------------------------------------------------------
// The presenters, the stereo pairs and the render passes record here too; the
// kinds are named so their call sites need nothing of debug/.

// Latency ring: the points of a host frame a presenter stamps.
enum : uint32_t { LATENCY_PACED = 1, LATENCY_SWAP_BEGIN = 2, LATENCY_SWAP_END = 3 };
uint64_t latency_ring_mark(int point);

// Video telemetry: the composition of a present and its outcome.
void psx_video_telemetry_compose(int path, int scale, int src_w, int src_h, int out_w, int out_h, int view_w,
                                 int view_h);
void psx_video_telemetry_present(int status);

// Frame trace: one record per stereo pair attempt with the time of each stage.
enum FrameTraceStage : uint32_t {
    FRAME_STAGE_GUEST_SIM = 0,
    FRAME_STAGE_PAIR_TOTAL,
    FRAME_STAGE_EYE_BEGIN_L,
    FRAME_STAGE_EYE_GUEST_L,
    FRAME_STAGE_EYE_END_L,
    FRAME_STAGE_EYE_RESTORE_L,
    FRAME_STAGE_EYE_BEGIN_R,
    FRAME_STAGE_EYE_GUEST_R,
    FRAME_STAGE_EYE_END_R,
    FRAME_STAGE_EYE_RESTORE_R,
    FRAME_STAGE_XR_WAIT_FRAME,
    FRAME_STAGE_XR_BEGIN_FRAME,
    FRAME_STAGE_XR_ACQUIRE,
    FRAME_STAGE_XR_WAIT_IMAGE,
    FRAME_STAGE_XR_COPY,
    FRAME_STAGE_XR_RELEASE,
    FRAME_STAGE_XR_END_FRAME,
    FRAME_STAGE_POSE_AGE,
    FRAME_STAGE_HUD_CAPTURE,
    FRAME_STAGE_HUD_DRAW,
    FRAME_STAGE_HUD_READBACK,
    FRAME_STAGE_GAME_ENV,
    FRAME_STAGE_GAME_WORLD,
    FRAME_STAGE_GAME_TEXT,
    FRAME_STAGE_GAME_TRAVERSE,
    FRAME_STAGE_GAME_ICON,
    FRAME_STAGE_GAME_SUBMIT,
    FRAME_STAGE_GAME_LASER,
    FRAME_STAGE_GAME_SELECT,
};

enum FrameTraceFlag : uint32_t {
    FRAME_FLAG_PUBLISHED = 0x001,
    FRAME_FLAG_STALE = 0x002,
    FRAME_FLAG_SHED = 0x004,
    FRAME_FLAG_FAILED = 0x008,
    FRAME_FLAG_XR_EMPTY = 0x010,
    FRAME_FLAG_SCENE = 0x020,
    FRAME_FLAG_IO = 0x040,
    FRAME_FLAG_NO_TELEMETRY = 0x080,
    FRAME_FLAG_BASELINE_REUSED = 0x100,
    FRAME_FLAG_XR_REPEAT = 0x200,
};

typedef uint64_t (*FrameTraceClock)(void);

void psx_frame_trace_configure_from_env(void);
int psx_frame_trace_enabled(void);
void psx_frame_trace_set_clock(FrameTraceClock fn);
void psx_frame_trace_reset(void);

int psx_frame_trace_open(void);
void psx_frame_trace_add(uint32_t stage, uint32_t us);
void psx_frame_trace_attempt(uint64_t attempt, uint32_t shed, uint32_t shed_ms);
void psx_frame_trace_result(int published, uint64_t pair_id, int eye_failed, const char* reason);
void psx_frame_trace_draw(int eye, uint32_t prims, uint32_t tex_prims);
void psx_frame_trace_eye_cycles(int eye, uint32_t cycles);
void psx_frame_trace_gpu(uint64_t bytes, uint32_t count);
void psx_frame_trace_flag(uint32_t bits);
void psx_frame_trace_note(const char* text);
void psx_frame_trace_commit(void);

// ---- the debug server's file names ----------------------------------------------------

// 1 when the name is a plain file name in the working folder: no folder
// separators, not "." or "..", no drive or stream colon, printable, under 256 bytes.
int debug_bare_file_name(const char* name);
}
