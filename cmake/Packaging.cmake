# The desktop studio as a Debian package: the executable, its desktop entry and icons, and the
# model and faces the in-process render engine reads from <prefix>/share/morlix-studio/.
include(GNUInstallDirs)

set(MORLIX_DATA_DIR "${CMAKE_INSTALL_DATADIR}/morlix-studio")

if(TARGET morlix-studio)
  install(TARGETS morlix-studio RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES "${CMAKE_SOURCE_DIR}/packaging/morlix-studio.desktop"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 32x32 128x128)
  install(FILES "${CMAKE_SOURCE_DIR}/shell/icons/${size}.png"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps RENAME morlix-studio.png)
endforeach()
install(FILES "${CMAKE_SOURCE_DIR}/shell/icons/128x128@2x.png"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME morlix-studio.png)

# OPTIONAL: a plain build configures before the set-up has fetched the model; `./studio package`
# always runs the set-up first.
install(FILES "${MORLIX_MODEL_PATH}" DESTINATION ${MORLIX_DATA_DIR}/model OPTIONAL)
install(FILES
          "${MORLIX_FONTS_DIR}/pokemon_solid.ttf"
          "${MORLIX_FONTS_DIR}/pokemon_hollow.ttf"
          "${MORLIX_FONTS_DIR}/OFL.txt"
          "${MORLIX_FONTS_DIR}/morlix_arcade.ttf"
          "${MORLIX_FONTS_DIR}/OFL-arcade.txt"
          "${MORLIX_NODE_MODULES}/@expo-google-fonts/outfit/900Black/Outfit_900Black.ttf"
        DESTINATION ${MORLIX_DATA_DIR}/fonts OPTIONAL)
install(FILES "${CMAKE_SOURCE_DIR}/render/model/NOTICE"
        DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME NOTICE.model OPTIONAL)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "morlix-studio")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Who is Rera Morlix desktop application")
set(CPACK_PACKAGE_CONTACT "Morlix studio developers <studio@morlix.invalid>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "video")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Playback of the finished video and the announcer's voice data are loaded at run time, so
# shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav, gstreamer1.0-pulseaudio | gstreamer1.0-alsa, espeak-ng-data, fonts-dejavu-core")
set(CPACK_STRIP_FILES ON)
include(CPack)
