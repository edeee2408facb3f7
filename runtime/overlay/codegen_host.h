// Codegen host entry points and the build's configuration record.
#pragma once

extern "C" {
struct CodegenHostConfig {
    const char* display_name;
    const char* project_root_env;
    const char* build_dir_env;
    const char* force_setup_env;
    const char* cli_script;
    const char* root_marker;
    const char* config_file;
    const char* game_dispatch;
    const char* build_dir_name;
    const char* cmake_target;
    const char* exe_basename;
    const char* note_build_forward;
    const char* note_rebuild_helper;
    const char* note_manual_rebuild;
};

// This build's record (generated).
extern const CodegenHostConfig kCodegenConfig;

void kelvane_codegen_host_forward_if_built(const CodegenHostConfig* config, int argc, char** argv);
// 1 when the generated game or BIOS sources are missing; 0 without a linked
// record or a project root.
int kelvane_codegen_host_sources_missing(const CodegenHostConfig* config);
}
