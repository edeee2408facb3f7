// Machine bring-up shared by the front end and the headless tools: BIOS backend
// choice, memory, renderer and devices in their start-up order, the CPU record,
// PS-X EXE side-loading and the guest run bounded by a number of frames.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/include/cpu_state.h"
#include "runtime/include/psx_dispatch_tables.h"

namespace Kelvane {
struct PS1Executable;
}

// The registry entry whose image size and CRC-32 match the file, else the
// entry with CRC 0 and the file's size (the interpreted backend, which takes
// any image of its size), else null.
// The file's CRC and size go to the optional outputs (0 when unreadable).
const PsxBiosBackend* bios_backend_for_file(const char* path, uint32_t* crc_out, uint64_t* size_out);

struct BootMachineOptions {
    const char* bios_path;  // a 524,288-byte image
    int pal;                // power-on video standard
    int pad1_connected;     // a digital pad with nothing pressed on port 1
};

// Called after each step of the bring-up with the step's name.
typedef void (*BootStepFn)(const char* step);
// Memory, the software renderer and GPU, DMA, MDEC, timers, interrupts, SIO
// and pad 1, SPU, in that order, for an active BIOS backend, brought up on a
// machine that machine_power_on_reset has just put at power-on (they are not
// cleared again). A missing or short image ends the process in memory_bring_up.
void boot_machine_devices(const BootMachineOptions* options, BootStepFn step);

// Power-on reset, activates the BIOS backend for the image, then memory, the software
// renderer and GPU, DMA, MDEC, timers, interrupts, SIO and pads, SPU and the
// CD-ROM drive (empty), in that order. 0 with a reason in err when the image
// matches no backend; a missing or short image ends the process in memory_bring_up.
int boot_machine(const BootMachineOptions* options, char* err, size_t err_size);

// The CPU record as the boot leaves it: zero-filled, no pending load, the bus
// callbacks, PC at the reset vector, bootstrap exception vectors; the bus and
// the interrupt controller are pointed at its SR and Cause.
void boot_cpu_record_init(CPUState* cpu);

// Copies the text to its load address, clears the BSS and sets PC, GP, SP and
// FP (the stack 0x801FFFF0 when the header gives none). 0 with a reason when
// the text or BSS does not fit in the installed RAM; nothing is written then.
int boot_sideload_exe(CPUState* cpu, const Kelvane::PS1Executable& exe, char* err, size_t err_size);

// Outcome of a bounded run.
struct BootRunResult {
    uint64_t frames;        // VBlanks presented
    uint32_t final_pc;      // where the scheduler stopped
    int completed;          // 1 when every requested frame ran
    int stopped;            // 1 when a stop request ended the run
};
// Called at every presented VBlank, after the frame count moved.
typedef void (*BootFrameFn)(uint64_t frame, void* user);

// Runs the guest through the scheduler until `frames` VBlanks were presented or
// the scheduler returns by itself. Fatal halts end the process as usual.
void boot_run_frames(CPUState* cpu, uint64_t frames, BootFrameFn on_frame, void* user, BootRunResult* out);

// Runs the guest until the scheduler returns by itself or a stop request
// arrives (checked at every VBlank).
void boot_run_until_exit(CPUState* cpu, BootFrameFn on_frame, void* user, BootRunResult* out);
// Async-signal-safe: the run in progress leaves the guest at its next VBlank.
void boot_run_request_stop(void);
// The same for a stop signal, which is kept: the run's end reports it.
void boot_run_request_stop_by_signal(int signo);
// The stop signal that ended (or ends) the run; 0 for none.
int boot_run_stop_signal(void);
// 1 once a stop was asked for or standard output went away (a write to it
// failed and its reader is gone); the pause loops end the program on it, as
// no VBlank comes while they run.
int boot_run_stop_requested(void);
// Forgets a pending stop request and the last run's counts.
void boot_run_power_on_reset(void);

// An exit made on another thread (a display lost on the render thread) first
// stops the guest: the run thread parks for good at its next VBlank, out of the
// guest, so nothing it runs touches the memory cards while they are flushed.
// Returns 1 once the run thread is parked, is in the host's part of a VBlank
// (it parks before going back in), or `blocked()` (may be null) has told for
// 250 ms that it waits where it cannot run on; 0 at once when there is no run
// or the caller is the run thread; -1 when none of these came within `wait_ms`.
int boot_run_park_for_exit(int wait_ms, int (*blocked)(void));
// Parks the calling thread for good when it is the run thread and an exit
// elsewhere asked it to.
void boot_run_park_point(void);
// Parks the calling thread for good when it is the run thread, asked or not
// (it is about to wait for an exit made elsewhere); returns otherwise.
void boot_run_park_now(void);

// Guest instructions run by the interpreters so far.
uint64_t boot_guest_instructions(void);

// The picture the GPU shows, at 1x: RGB bytes, rows top to bottom. A disabled
// display is black. 0 when the display area is empty (no rows or columns).
int boot_capture_display(uint8_t* rgb, size_t capacity, int* width, int* height);
// The whole 1024x512 VRAM as RGB bytes (15-bit colours widened to 8 bits).
enum : int { BOOT_VRAM_WIDTH = 1024, BOOT_VRAM_HEIGHT = 512 };
void boot_capture_vram(uint8_t* rgb);
// Largest picture boot_capture_display can produce, in pixels.
enum : int { BOOT_DISPLAY_MAX_PIXELS = 640 * 512 };
