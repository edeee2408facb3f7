// BIOS backend registry: built-in backends plus those registered by modules.
#include <cstring>

#include "runtime/core/dispatch/bios_hle.h"
#include "runtime/core/dispatch/dispatch.h"

// Keeps a fixed list of BIOS backends and publishes the data of the one in use. The built-in
// backends are put in first, because registration and the lookups call registry_seed before they
// touch the list. Activation is a separate step that copies the chosen backend's image and table
// pointers into globals for other parts to read.
const PsxBiosBackend* psx_bios_registry[PSX_BIOS_REGISTRY_MAX] = {};
uint32_t psx_bios_registry_count = 0;
// Null until an activation succeeds; psx_dispatch and psx_dispatch_call do nothing until then.
const PsxBiosBackend* psx_bios_active = nullptr;
PsxBiosImage psx_bios_image = {};
const PsxKernelBody* psx_bios_kernel_bodies = nullptr;
uint32_t psx_bios_kernel_body_count = 0;
const PsxKernelPatchRange* psx_bios_kernel_patch_ranges = nullptr;
uint32_t psx_bios_kernel_patch_range_count = 0;

static int s_registry_seeded = 0;

static void registry_seed(void) {
    if (s_registry_seeded) return;
    s_registry_seeded = 1;
    // Null built-ins take up no slot, and whatever exceeds the capacity of 8 is dropped.
    for (uint32_t i = 0; i < psx_bios_builtin_registry_count && psx_bios_registry_count < PSX_BIOS_REGISTRY_MAX; ++i) {
        if (psx_bios_builtin_registry[i]) psx_bios_registry[psx_bios_registry_count++] = psx_bios_builtin_registry[i];
    }
}

void psx_bios_registry_ctor(void) { registry_seed(); }

namespace {
struct RegistrySeeder {
    // Seeds at program start. Constructors in other source files may run earlier, which is why the
    // registry functions also seed for themselves.
    RegistrySeeder() { psx_bios_registry_ctor(); }
};
RegistrySeeder s_registry_seeder;
}  // namespace

// Backends are told apart by pointer, not by image id. The duplicate test comes before the
// capacity test, so registering a known backend again succeeds even when the list is full.
int psx_bios_register(const PsxBiosBackend* backend) {
    registry_seed();
    if (!backend || !backend->image) return 0;
    for (uint32_t i = 0; i < psx_bios_registry_count; ++i)
        if (psx_bios_registry[i] == backend) return 1;
    if (psx_bios_registry_count >= PSX_BIOS_REGISTRY_MAX) return 0;
    psx_bios_registry[psx_bios_registry_count++] = backend;
    return 1;
}

// The first match in list order wins, so a built-in hides a later backend with the same id.
const PsxBiosBackend* psx_bios_find(const char* image_id) {
    registry_seed();
    if (!image_id) return nullptr;
    for (uint32_t i = 0; i < psx_bios_registry_count; ++i) {
        const char* id = psx_bios_registry[i]->image->image_id;
        if (id && std::strcmp(id, image_id) == 0) return psx_bios_registry[i];
    }
    return nullptr;
}

const PsxBiosBackend* psx_bios_bundled(void) {
    registry_seed();
    for (uint32_t i = 0; i < psx_bios_registry_count; ++i)
        if (psx_bios_registry[i]->image->bundled) return psx_bios_registry[i];
    return nullptr;
}

int psx_bios_has_selectable(void) {
    registry_seed();
    for (uint32_t i = 0; i < psx_bios_registry_count; ++i)
        if (!psx_bios_registry[i]->image->bundled) return 1;
    return 0;
}

// A null backend or image is refused and the previous one stays active. The backend need not be
// registered. The image is copied, but the kernel tables are only pointed to, so they must stay
// alive.
int psx_bios_activate(const PsxBiosBackend* backend) {
    if (!backend || !backend->image) return 0;
    psx_bios_active = backend;
    psx_bios_image = *backend->image;
    psx_bios_kernel_bodies = backend->kernel_bodies;
    psx_bios_kernel_body_count = backend->kernel_body_count;
    psx_bios_kernel_patch_ranges = backend->kernel_patch_ranges;
    psx_bios_kernel_patch_range_count = backend->kernel_patch_range_count;
    psx_bios_hle_configure(0, 0);
    return 1;
}

uint32_t psx_bios_registry_seeded_count(void) {
    registry_seed();
    return psx_bios_registry_count;
}

void psx_dispatch_reset_for_test(void) {
    for (auto& r : psx_bios_registry) r = nullptr;
    psx_bios_registry_count = 0;
    // Lets the next registry call seed the built-ins again; backends added by modules have to be
    // registered anew.
    s_registry_seeded = 0;
    psx_bios_active = nullptr;
    psx_bios_image = PsxBiosImage{};
    psx_bios_kernel_bodies = nullptr;
    psx_bios_kernel_body_count = 0;
    psx_bios_kernel_patch_ranges = nullptr;
    psx_bios_kernel_patch_range_count = 0;
    psx_dispatch_power_on_reset();
    psx_set_game_tables(nullptr);
}
