// A model over a private folder with every bind store forgotten before and
// after each test, loaded for one console.
#pragma once
#include <string>

#include "launcher/input/gb_binds.h"
#include "launcher/input/generic_kb_binds.h"
#include "launcher/input/genesis_binds.h"
#include "launcher/input/n64_binds.h"
#include "launcher/input/nes_binds.h"
#include "launcher/input/psx_kb_binds.h"
#include "launcher/model/model_binds.h"
#include "tests/launcher/model/model_fixture.h"

class BindsModelTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        reset_stores();
    }
    void TearDown() override {
        reset_stores();
        ModelTest::TearDown();
    }
    static void reset_stores() {
        vez_psx_binds_reset_for_test();
        vez_n64_binds_reset_for_test();
        vez_nes_binds_reset_for_test();
        vez_genesis_binds_reset_for_test();
        vez_gb_binds_reset_for_test();
        tesselui_keybinds_reset_for_test();
    }
    // The paths are kept by pointer: they live as long as the fixture.
    LauncherModel& load(const char* system, const char* keybinds_name = nullptr) {
        const VivovaLauncherCGameInfo g = host(system);
        init(&g);
        config = dir + "/config.ini";
        keybinds = keybinds_name ? dir + "/" + keybinds_name : std::string();
        launcher_binds_load(model.get(), config.c_str(), keybinds_name ? keybinds.c_str() : nullptr);
        return *model;
    }
    std::string config, keybinds;
};
