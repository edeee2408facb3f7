/* Disc boot through the drive's registers and DMA channel 3: ISO 9660 lookup,
   SYSTEM.CNF, PS-X EXE checks and load. Every failure is one line. */
#include "rom.h"

/* Drive waits are bounded in video frames, counted through the VBlank bit of
   I_STAT (interrupts are off while the ROM boots): guest time, whatever the
   CPU's speed. The slowest answer the ROM asks for comes in well under a
   second. */
#define CD_WAIT_FRAMES 180

static uint8_t s_sector[2048];
static uint8_t s_dir[2048];
static uint8_t s_response[16];
static int s_response_len;

/* The disc's sector count lies in [s_end_min, s_end_max]: GetTD tells the
   lead-out to the second only. s_volume_short: the volume descriptor counts
   more sectors than s_end_max, so the image is certainly cut. */
static uint32_t s_end_min, s_end_max, s_volume_sectors;
static int s_volume_short;

static int s_wait_frames;
static void wait_start(void) {
    IO32(0x1070) = ~1u;
    s_wait_frames = 0;
}
static int wait_over(void) {
    if (!(IO32(0x1070) & 1)) return 0;
    IO32(0x1070) = ~1u;
    return ++s_wait_frames >= CD_WAIT_FRAMES;
}

static void cd_ack(void) {
    IO8(0x1800) = 1;
    IO8(0x1803) = 0x1F;
    IO8(0x1800) = 0;
}

static void take_response(void) {
    IO8(0x1800) = 0;
    s_response_len = 0;
    while ((IO8(0x1800) & 0x20) && s_response_len < 16) s_response[s_response_len++] = IO8(0x1801);
}

/* Waits for the next interrupt from the drive, keeps its response, and
   acknowledges it. The type (1..5); a drive that stays silent ends the boot. */
static int cd_wait(const char* what) {
    IO8(0x1800) = 1;
    int type = 0;
    wait_start();
    for (;;) {
        type = IO8(0x1803) & 7;
        if (type) break;
        if (wait_over()) rom_fail("boot ROM: the CD-ROM drive did not answer (%s)", what);
    }
    take_response();
    cd_ack();
    return type;
}

static int cd_command(uint8_t cmd, const uint8_t* params, int count, const char* what) {
    IO8(0x1800) = 0;
    wait_start();
    while ((IO8(0x1800) & 0x80) && !wait_over()) {
    }
    for (int i = 0; i < count; ++i) IO8(0x1802) = params[i];
    IO8(0x1801) = cmd;
    return cd_wait(what);
}

static void cd_error(const char* what) {
    rom_fail("boot ROM: drive error during %s (status %02x, code %02x)", what, s_response_len > 0 ? s_response[0] : 0,
             s_response_len > 1 ? s_response[1] : 0);
}

/* A command with a first response and, for the slow ones, a second. */
static void cd_simple(uint8_t cmd, const uint8_t* params, int count, int second, const char* what) {
    int t = cd_command(cmd, params, count, what);
    if (t == 5) cd_error(what);
    if (second) {
        t = cd_wait(what);
        if (t == 5) cd_error(what);
    }
}

static uint8_t bcd(uint32_t v) { return (uint8_t)(((v / 10) << 4) | (v % 10)); }
static uint32_t from_bcd(uint8_t b) { return (uint32_t)(b >> 4) * 10 + (b & 15); }

static void cd_setloc(uint32_t lba) {
    const uint32_t a = lba + 150;
    uint8_t p[3] = {bcd(a / 4500), bcd((a / 75) % 60), bcd(a % 75)};
    cd_simple(0x02, p, 3, 0, "Setloc");
}

static void cd_dma_sector(uint8_t* dest) {
    IO8(0x1800) = 0;
    IO8(0x1803) = 0x80; /* want data */
    IO32(0x10B0) = (uint32_t)dest & 0x1FFFFFu;
    IO32(0x10B4) = 0x00010200u; /* one block of 512 words */
    IO32(0x10B8) = 0x11000000u;
    wait_start();
    while ((IO32(0x10B8) & 0x01000000u) && !wait_over()) {
    }
    if (IO32(0x10B8) & 0x01000000u) rom_fail("boot ROM: CD-ROM DMA did not finish");
    IO8(0x1803) = 0;
}

static void truncated(const char* what, uint32_t lba) {
    rom_fail("boot ROM: truncated image: the disc ends before %s (sector %u)", what, lba);
}

static int all_zero(const uint8_t* p) {
    for (int i = 0; i < 2048; ++i)
        if (p[i]) return 0;
    return 1;
}

enum { CD_DATA, CD_NEVER_EMPTY };

/* Reads count sectors from lba; each 2048-byte sector goes to the next slot
   of dest (or, when dest is 0, the last is kept in s_sector). `what` names the
   data for the failure lines. A read past the lead-out is refused. Within the
   lead-out's second the drive hands zeros past the image's end: a sector that
   is never empty (directory, SYSTEM.CNF, EXE header) reading all zeros is past
   it, and plain data there is refused when the volume runs beyond the disc. */
static void cd_read(uint32_t lba, uint32_t count, uint8_t* dest, const char* what, int kind) {
    const uint32_t last = lba + count - 1;
    if (last >= s_end_max) truncated(what, lba > s_end_max ? lba : s_end_max);
    if (kind == CD_DATA && s_volume_short && last >= s_end_min)
        rom_fail("boot ROM: truncated image: the disc ends by sector %u, short of its volume's %u sectors (reading %s)",
                 s_end_max, s_volume_sectors, what);
    cd_setloc(lba);
    cd_simple(0x06, 0, 0, 0, "ReadN");
    for (uint32_t i = 0; i < count; ++i) {
        const int t = cd_wait("ReadN");
        if (t == 5 && s_response_len > 0 && (s_response[0] & 0x10))
            rom_fail("boot ROM: the drive lid was opened while reading %s", what);
        if (t == 5)
            rom_fail("boot ROM: drive error reading %s at sector %u (status %02x, code %02x)", what, lba + i,
                     s_response_len > 0 ? s_response[0] : 0, s_response_len > 1 ? s_response[1] : 0);
        if (t != 1) rom_fail("boot ROM: unexpected drive interrupt %d at sector %u", t, lba + i);
        cd_dma_sector(dest ? dest + i * 2048 : s_sector);
    }
    cd_simple(0x09, 0, 0, 1, "Pause");
    if (kind == CD_NEVER_EMPTY && last >= s_end_min && all_zero(s_sector)) truncated(what, last);
}

static uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

static int upper(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

/* Compares a directory name (with its ";1" and a trailing dot ignored) with
   a path component, without case. */
static int name_matches(const uint8_t* name, int len, const char* want, int want_len) {
    int n = len;
    for (int i = 0; i < len; ++i)
        if (name[i] == ';') {
            n = i;
            break;
        }
    if (n > 0 && name[n - 1] == '.') --n;
    if (n != want_len) return 0;
    for (int i = 0; i < n; ++i)
        if (upper(name[i]) != upper(want[i])) return 0;
    return 1;
}

/* Searches a directory extent for a name; 1 with its extent and size. */
static int dir_find(uint32_t lba, uint32_t size, const char* want, int want_len, int want_dir, uint32_t* out_lba,
                    uint32_t* out_size) {
    const uint32_t sectors = (size + 2047) / 2048;
    for (uint32_t s = 0; s < sectors && s < 64; ++s) {
        cd_read(lba + s, 1, 0, "a directory", CD_NEVER_EMPTY);
        memcpy(s_dir, s_sector, sizeof s_dir);
        uint32_t off = 0;
        while (off < 2048) {
            const uint8_t* r = s_dir + off;
            const uint32_t len = r[0];
            if (len == 0 || off + len > 2048) break;
            if (len >= 34 && 33u + r[32] <= len) {
                const int is_dir = (r[25] & 2) != 0;
                if (is_dir == want_dir && name_matches(r + 33, r[32], want, want_len)) {
                    *out_lba = le32(r + 2);
                    *out_size = le32(r + 10);
                    return 1;
                }
            }
            off += len;
        }
    }
    return 0;
}

static uint32_t s_root_lba, s_root_size;

/* Finds a path ('\' or '/' separated, from the root). */
static int iso_find(const char* path, uint32_t* lba, uint32_t* size) {
    uint32_t cur = s_root_lba, cur_size = s_root_size;
    while (*path == '\\' || *path == '/') ++path;
    for (;;) {
        int n = 0;
        while (path[n] && path[n] != '\\' && path[n] != '/') ++n;
        if (n == 0) return 0;
        const int last = path[n] == '\0';
        if (!dir_find(cur, cur_size, path, n, !last, &cur, &cur_size)) return 0;
        if (last) break;
        path += n + 1;
    }
    *lba = cur;
    *size = cur_size;
    return 1;
}

static void iso_mount(void) {
    cd_read(16, 1, 0, "the volume descriptor", CD_NEVER_EMPTY);
    if (s_sector[0] != 1 || s_sector[1] != 'C' || s_sector[2] != 'D' || s_sector[3] != '0' || s_sector[4] != '0' ||
        s_sector[5] != '1')
        rom_fail("boot ROM: no ISO 9660 volume descriptor on the disc");
    s_root_lba = le32(s_sector + 156 + 2);
    s_root_size = le32(s_sector + 156 + 10);
    s_volume_sectors = le32(s_sector + 80);
    s_volume_short = s_volume_sectors > s_end_max;
}

static char s_boot[128];
static uint32_t s_stack;
static int s_stack_set;

static int is_space(int c) { return c == ' ' || c == '\t'; }

static int key_is(const char* line, const char* key, const char** rest) {
    int i = 0;
    for (; key[i]; ++i)
        if (upper(line[i]) != key[i]) return 0;
    const char* p = line + i;
    while (is_space(*p)) ++p;
    if (*p != '=') return 0;
    ++p;
    while (is_space(*p)) ++p;
    *rest = p;
    return 1;
}

static uint32_t parse_hex(const char* p, int* ok) {
    uint32_t v = 0;
    int digits = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    for (;; ++p, ++digits) {
        const int c = upper(*p);
        if (c >= '0' && c <= '9') v = (v << 4) | (uint32_t)(c - '0');
        else if (c >= 'A' && c <= 'F') v = (v << 4) | (uint32_t)(c - 'A' + 10);
        else break;
    }
    *ok = digits > 0 && digits <= 8;
    return v;
}

/* SYSTEM.CNF: "BOOT = cdrom:\DIR\FILE.EXE;1" (spaces, tabs, "cdrom0:", with or
   without the backslash) and "STACK = 801FFFF0". */
static void parse_system_cnf(const char* text, uint32_t len) {
    static char line[160];
    uint32_t i = 0;
    int have_boot = 0;
    while (i < len) {
        int n = 0;
        while (i < len && text[i] != '\n' && text[i] != '\r' && text[i] != 0) {
            if (n < 159) line[n++] = text[i];
            ++i;
        }
        if (i < len && text[i] == 0) break;
        ++i;
        line[n] = 0;
        const char* p = line;
        while (is_space(*p)) ++p;
        const char* value;
        if (!have_boot && key_is(p, "BOOT", &value)) {
            have_boot = 1;
            const char* v = value;
            if (upper(v[0]) != 'C' || upper(v[1]) != 'D' || upper(v[2]) != 'R' || upper(v[3]) != 'O' ||
                upper(v[4]) != 'M')
                rom_fail("boot ROM: bad BOOT line in SYSTEM.CNF: %s", p);
            v += 5;
            if (*v == '0') ++v;
            if (*v != ':') rom_fail("boot ROM: bad BOOT line in SYSTEM.CNF: %s", p);
            ++v;
            while (*v == '\\' || *v == '/') ++v;
            int m = 0;
            while (v[m] && v[m] != ';' && !is_space(v[m]) && m < 127) {
                s_boot[m] = v[m];
                ++m;
            }
            s_boot[m] = 0;
            if (m == 0) rom_fail("boot ROM: bad BOOT line in SYSTEM.CNF: %s", p);
        } else if (key_is(p, "STACK", &value)) {
            int ok = 0;
            const uint32_t v = parse_hex(value, &ok);
            if (ok) {
                s_stack = v;
                s_stack_set = 1;
            }
        }
    }
    if (!have_boot) rom_fail("boot ROM: SYSTEM.CNF has no BOOT line");
}

static int in_ram(uint32_t address, uint32_t size) {
    const uint32_t seg = address & 0xE0000000u;
    if (seg != 0x80000000u && seg != 0xA0000000u && seg != 0) return 0;
    const uint32_t phys = address & 0x1FFFFFFFu;
    return phys >= 0x10000u && phys <= 0x200000u && size <= 0x200000u - phys;
}

/* The shell-open interrupt (INT5, "shell opened") of a lid opened before
   reset still waits unacknowledged. */
static int lid_interrupt_waiting(void) {
    IO8(0x1800) = 1;
    if ((IO8(0x1803) & 7) != 5) return 0;
    take_response();
    return s_response_len > 1 && (s_response[0] & 0x10) && s_response[1] == 0x08;
}

/* The lead-out from GetTD, in minutes and seconds: the disc's sector count
   lies within that second. */
static void read_lead_out(void) {
    const uint8_t track = 0;
    if (cd_command(0x14, &track, 1, "GetTD") == 5 || s_response_len < 3) cd_error("GetTD");
    const uint32_t second = from_bcd(s_response[1]) * 60 + from_bcd(s_response[2]);
    s_end_min = second * 75 > 150 ? second * 75 - 150 : 0;
    s_end_max = second * 75 + 74 > 150 ? second * 75 + 74 - 150 : 0;
}

static void drive_start(void) {
    IO32(0x10F0) = IO32(0x10F0) | 0x8000u; /* DMA channel 3 on */
    const int lid_opened = lid_interrupt_waiting();
    IO8(0x1800) = 1;
    IO8(0x1802) = 0x1F; /* every drive interrupt enabled */
    cd_ack();
    cd_simple(0x0A, 0, 0, 1, "Init");
    const int t = cd_command(0x01, 0, 0, "Getstat");
    const uint8_t stat = s_response_len ? s_response[0] : 0;
    if (t == 5) cd_error("Getstat");
    if (stat & 0x10) {
        /* An empty drive reads as an open shell too. GetID tells them apart
           unless the shell's own interrupt already has: a drive refuses it at
           once with the lid open, after the acknowledge without a disc. A disc
           that answers means the bit only recalls an earlier opening. */
        if (lid_opened) rom_fail("boot ROM: the drive lid is open");
        int g = cd_command(0x1A, 0, 0, "GetID");
        if (g == 5 && s_response_len > 0 && (s_response[0] & 0x10)) rom_fail("boot ROM: the drive lid is open");
        if (g != 5) g = cd_wait("GetID");
        if (g == 5) rom_fail("boot ROM: no disc in the drive");
    }
    const uint8_t mode = 0x80; /* double speed, 2048-byte sectors */
    cd_simple(0x0E, &mode, 1, 0, "Setmode");
    read_lead_out();
}

int cd_boot(void) {
    drive_start();
    iso_mount();

    uint32_t lba = 0, size = 0;
    const char* boot = "PSX.EXE";
    if (iso_find("SYSTEM.CNF", &lba, &size)) {
        if (size > 2048) size = 2048;
        cd_read(lba, 1, 0, "SYSTEM.CNF", size ? CD_NEVER_EMPTY : CD_DATA);
        parse_system_cnf((const char*)s_sector, size);
        boot = s_boot;
    }
    if (!iso_find(boot, &lba, &size)) rom_fail("boot ROM: boot file %s not found on the disc", boot);
    if (size < 2048) rom_fail("boot ROM: boot file %s is truncated (%u bytes)", boot, size);

    cd_read(lba, 1, 0, boot, CD_NEVER_EMPTY);
    const uint8_t* h = s_sector;
    if (h[0] != 'P' || h[1] != 'S' || h[2] != '-' || h[3] != 'X' || h[4] != ' ' || h[5] != 'E' || h[6] != 'X' ||
        h[7] != 'E')
        rom_fail("boot ROM: %s is not a PS-X EXE (bad magic)", boot);
    const uint32_t pc = le32(h + 0x10), gp = le32(h + 0x14), text = le32(h + 0x18), text_size = le32(h + 0x1C);
    const uint32_t bss = le32(h + 0x28), bss_size = le32(h + 0x2C);
    const uint32_t stack_base = le32(h + 0x30), stack_off = le32(h + 0x34);
    if (!in_ram(text, text_size) || (text & 3) || !in_ram(pc, 4))
        rom_fail("boot ROM: %s loads outside RAM (0x%08x+0x%x, entry 0x%08x)", boot, text, text_size, pc);
    if (bss_size && !in_ram(bss, bss_size)) rom_fail("boot ROM: %s has its BSS outside RAM (0x%08x+0x%x)", boot, bss, bss_size);
    if (text_size > size - 2048) rom_fail("boot ROM: boot file %s is truncated (%u of %u bytes)", boot, size - 2048, text_size);

    const uint32_t whole = text_size / 2048, rest = text_size % 2048;
    uint8_t* dest = (uint8_t*)(0x80000000u | (text & 0x1FFFFFFFu));
    if (whole) cd_read(lba + 1, whole, dest, boot, CD_DATA);
    if (rest) {
        cd_read(lba + 1 + whole, 1, 0, boot, CD_DATA);
        memcpy(dest + whole * 2048, s_sector, rest);
    }
    if (bss_size) memset((void*)(0x80000000u | (bss & 0x1FFFFFFFu)), 0, bss_size);

    uint32_t sp = DEFAULT_STACK;
    if (stack_base) sp = stack_base + stack_off;
    if (s_stack_set) sp = s_stack;
    icache_flush();
    exe_enter(pc, gp, sp);
    return 0;
}
