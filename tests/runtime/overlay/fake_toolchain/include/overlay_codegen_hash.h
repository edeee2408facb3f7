// Fake toolchain header.
#define PSX_OVERLAY_CODEGEN_HASH 0x1BF58ED4u
