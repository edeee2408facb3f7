# Dear ImGui from the system package, with its SDL2 and OpenGL3 backends built
# from the package's own example sources (they are not shipped as a library).
# One target for every window that draws with ImGui.
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
set(KELVANE_IMGUI_BACKENDS /usr/share/doc/libimgui-dev/examples/backends)
add_library(kelvane_imgui STATIC
  ${KELVANE_IMGUI_BACKENDS}/imgui_impl_sdl.cpp
  ${KELVANE_IMGUI_BACKENDS}/imgui_impl_opengl3.cpp)
target_include_directories(kelvane_imgui SYSTEM PUBLIC /usr/include/imgui /usr/include/imgui/backends)
# Outside sources: their warnings are not ours to fix.
target_compile_options(kelvane_imgui PRIVATE -w)
target_link_libraries(kelvane_imgui PUBLIC PkgConfig::IMGUI kelvane_sdl ${CMAKE_DL_LIBS})
# 1.86's GL loader fills its 54 entry points through a 53-entry view of the
# same storage: harmless, but the bounds sanitizer stops on it.
if(KELVANE_SANITIZE)
  target_compile_options(kelvane_imgui PRIVATE -fno-sanitize=bounds)
endif()
