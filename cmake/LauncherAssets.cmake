# The launcher's fonts beside the programs (bin/assets/fonts), under the names
# the views look for, linked to Debian's font files. A font not installed
# leaves a dangling link, which the views skip like any missing font.
set(KELVANE_LAUNCHER_FONTS
  "LatoLatin-Regular.ttf=/usr/share/fonts/truetype/lato/Lato-Regular.ttf"
  "LatoLatin-Bold.ttf=/usr/share/fonts/truetype/lato/Lato-Bold.ttf"
  "NotoSansJP-Subset.ttf=/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf"
  "NotoSansSymbols2-Regular.ttf=/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf"
  "OpenMoji-black-glyf.ttf=/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf")
set(font_dir ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/assets/fonts)
set(font_commands COMMAND ${CMAKE_COMMAND} -E make_directory ${font_dir})
foreach(entry ${KELVANE_LAUNCHER_FONTS})
  string(REPLACE "=" ";" pair ${entry})
  list(GET pair 0 name)
  list(GET pair 1 target)
  list(APPEND font_commands COMMAND ${CMAKE_COMMAND} -E create_symlink ${target} ${font_dir}/${name})
endforeach()
add_custom_target(launcher_assets ALL ${font_commands} VERBATIM)
