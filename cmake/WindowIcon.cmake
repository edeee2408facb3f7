# The window icon, drawn by tools/mkicon into the programs' assets folder
# (bin/assets/kelvane.png), the first place the program looks for it.
set(KELVANE_WINDOW_ICON ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/assets/kelvane.png)
add_custom_command(
  OUTPUT ${KELVANE_WINDOW_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/assets
  COMMAND $<TARGET_FILE:mkicon> ${KELVANE_WINDOW_ICON}
  DEPENDS mkicon
  COMMENT "Window icon kelvane.png"
  VERBATIM)
add_custom_target(window_icon ALL DEPENDS ${KELVANE_WINDOW_ICON})
add_dependencies(brightmoor window_icon)
