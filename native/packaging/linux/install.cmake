# What `cmake --install` lays out on Linux (GNUInstallDirs): the program, its desktop entry,
# AppStream metainfo, the hicolor icons (every bitmap size and the scalable form) and the licence. All desktop-facing names are the
# application identifier, which is also the window's class and bus name.

install(TARGETS vireon RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(linux_packaging ${PROJECT_SOURCE_DIR}/native/packaging/linux)
configure_file(${linux_packaging}/app.desktop.in
  ${PROJECT_BINARY_DIR}/packaging/${VIREON_APP_ID}.desktop @ONLY)
configure_file(${linux_packaging}/app.metainfo.xml.in
  ${PROJECT_BINARY_DIR}/packaging/${VIREON_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${VIREON_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${VIREON_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# native/icons/generate.py renders every size; two of them carry the names the bundle uses.
set(icons ${PROJECT_SOURCE_DIR}/native/icons)
foreach(size 16 24 32 48 64 128 256 512)
  set(icon ${icons}/${size}x${size}.png)
  if(size EQUAL 256)
    set(icon ${icons}/128x128@2x.png)
  endif()
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${VIREON_APP_ID}.png)
endforeach()

install(FILES ${icons}/icon.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${VIREON_APP_ID}.svg)

# Debian's place and name for a package's licence.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR}
  RENAME copyright)
