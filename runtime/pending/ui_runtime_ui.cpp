// The in-game menu model until its subsystem lands: a model that keeps its
// descriptor and opens and closes, but navigates nothing and draws nothing.
#include <cstdlib>

#include "ui/vivova_runtime_ui.h"

// Holds one menu's descriptor and an open flag, and reports changes of that flag through the
// descriptor's optional visibility callback. Creation comes first; destroying an open menu sends a
// final hide before the memory goes.
struct VivovaRuntimeUi {
    VivovaRuntimeUiDesc desc;
    int open;
};

extern "C" {
VivovaRuntimeUi* vivova_runtime_ui_create(const VivovaRuntimeUiDesc* desc) {
    if (!desc || !desc->items || desc->item_count == 0) return nullptr;
    auto* ui = static_cast<VivovaRuntimeUi*>(std::calloc(1, sizeof(VivovaRuntimeUi)));
    // Copies the descriptor only, not the items it points to; open is already 0 from calloc.
    if (ui) ui->desc = *desc;
    return ui;
}
void vivova_runtime_ui_destroy(VivovaRuntimeUi* ui) {
    if (!ui) return;
    if (ui->open && ui->desc.visibility) ui->desc.visibility(ui->desc.user, 0);
    std::free(ui);
}
void vivova_runtime_ui_open(VivovaRuntimeUi* ui) {
    if (!ui || ui->open) return;
    // Set before the callback, so a callback that asks is_open sees 1 and a nested open returns at
    // once.
    ui->open = 1;
    if (ui->desc.visibility) ui->desc.visibility(ui->desc.user, 1);
}
void vivova_runtime_ui_close(VivovaRuntimeUi* ui) {
    if (!ui || !ui->open) return;
    ui->open = 0;
    if (ui->desc.visibility) ui->desc.visibility(ui->desc.user, 0);
}
int vivova_runtime_ui_is_open(const VivovaRuntimeUi* ui) { return ui && ui->open ? 1 : 0; }
int vivova_runtime_ui_handle_input(VivovaRuntimeUi*, int, int, int) { return 0; }
void vivova_runtime_ui_set_status(VivovaRuntimeUi*, const char*) {}
void vivova_runtime_ui_render_argb8888(VivovaRuntimeUi*, uint32_t*, int, int, int) {}
}
