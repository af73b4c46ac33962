# Pictures the widgets draw (flags, app icon) are compiled in, so tests and the program find them
# wherever they run.
target_sources(kestrova_theme PRIVATE ${PROJECT_SOURCE_DIR}/assets/assets.qrc)

# The icon font comes from the system package at build time and is never committed.
find_file(KESTROVA_ICON_FONT MaterialIcons-Regular.ttf
  PATHS /usr/share/fonts/truetype/material-design-icons-iconfont
  NO_DEFAULT_PATH REQUIRED)
set(KESTROVA_FONT_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated_fonts)
configure_file(${KESTROVA_ICON_FONT} ${KESTROVA_FONT_DIR}/MaterialIcons-Regular.ttf COPYONLY)
file(CONFIGURE OUTPUT ${KESTROVA_FONT_DIR}/fonts.qrc CONTENT [[<!DOCTYPE RCC>
<RCC version="1.0">
  <qresource prefix="/fonts">
    <file>MaterialIcons-Regular.ttf</file>
  </qresource>
</RCC>
]])
target_sources(kestrova_theme PRIVATE ${KESTROVA_FONT_DIR}/fonts.qrc)
