# The desktop studio as two Debian packages: morlix-studio (the executable, its desktop entry,
# metainfo and icons) and morlix-studio-data, architecture-independent, with the model and faces
# the in-process render engine reads from <prefix>/share/morlix-studio/.
include(GNUInstallDirs)

set(MORLIX_DATA_DIR "${CMAKE_INSTALL_DATADIR}/morlix-studio")
# Debian names the doc folder after the package, not the project.
set(MORLIX_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/morlix-studio")
set(MORLIX_DATA_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/morlix-studio-data")
set(MORLIX_DOC_DIR_program "${MORLIX_DOC_DIR}")
set(MORLIX_DOC_DIR_data "${MORLIX_DATA_DOC_DIR}")

if(TARGET morlix-studio)
  install(TARGETS morlix-studio RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
endif()

# Named by the bundle identifier, as the window's class and the single running instance are.
install(FILES "${CMAKE_SOURCE_DIR}/packaging/app.morlix.studio.desktop"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT program)
foreach(size 32x32 128x128)
  install(FILES "${CMAKE_SOURCE_DIR}/shell/icons/${size}.png"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps RENAME morlix-studio.png
          COMPONENT program)
endforeach()
install(FILES "${CMAKE_SOURCE_DIR}/shell/icons/128x128@2x.png"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME morlix-studio.png
        COMPONENT program)
install(FILES "${CMAKE_SOURCE_DIR}/tools/brand/emblem.svg"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME morlix-studio.svg
        COMPONENT program)

# The engine's data files, from the one list (cmake/EngineData.cmake). OPTIONAL: a plain build
# configures before the set-up has fetched the model; `./studio package` always runs the set-up.
foreach(entry IN LISTS MORLIX_ENGINE_DATA)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 1 name)
  get_filename_component(folder "${name}" DIRECTORY)
  install(FILES "${MORLIX_ENGINE_DATA_DIR}/${name}" DESTINATION ${MORLIX_DATA_DIR}/${folder}
          COMPONENT data OPTIONAL)
endforeach()
install(FILES "${CMAKE_SOURCE_DIR}/render/model/NOTICE"
        DESTINATION ${MORLIX_DATA_DOC_DIR} RENAME NOTICE.model COMPONENT data OPTIONAL)
foreach(component program data)
  install(FILES "${CMAKE_SOURCE_DIR}/packaging/copyright" DESTINATION ${MORLIX_DOC_DIR_${component}}
          COMPONENT ${component})
endforeach()

# The changelog and the manual page go in compressed as Debian wants them (gzip -9n: no name,
# no time stamp, so the package builds the same every time).
set(MORLIX_PACKAGING_DIR "${CMAKE_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${MORLIX_PACKAGING_DIR}")
# The changelog takes the release number from the project, its one source.
configure_file("${CMAKE_SOURCE_DIR}/packaging/changelog.in" "${MORLIX_PACKAGING_DIR}/changelog" @ONLY)
foreach(doc "${MORLIX_PACKAGING_DIR}/changelog" "${CMAKE_SOURCE_DIR}/packaging/morlix-studio.1")
  get_filename_component(name "${doc}" NAME)
  add_custom_command(
    OUTPUT "${MORLIX_PACKAGING_DIR}/${name}.gz"
    COMMAND gzip -9n -c "${doc}" > "${MORLIX_PACKAGING_DIR}/${name}.gz"
    DEPENDS "${doc}"
    COMMENT "Compressing ${name}")
endforeach()
add_custom_target(morlix_packaging_docs ALL
  DEPENDS "${MORLIX_PACKAGING_DIR}/changelog.gz" "${MORLIX_PACKAGING_DIR}/morlix-studio.1.gz")
foreach(component program data)
  install(FILES "${MORLIX_PACKAGING_DIR}/changelog.gz" DESTINATION ${MORLIX_DOC_DIR_${component}}
          COMPONENT ${component})
endforeach()
install(FILES "${MORLIX_PACKAGING_DIR}/morlix-studio.1.gz"
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)

# The software centres' entry (AppStream), its release dated as the changelog's entry is.
file(STRINGS "${CMAKE_SOURCE_DIR}/packaging/changelog.in" signoff REGEX "^ -- " LIMIT_COUNT 1)
if(NOT signoff MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog.in: no dated sign-off line")
endif()
set(day "${CMAKE_MATCH_1}")
set(year "${CMAKE_MATCH_3}")
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months "${CMAKE_MATCH_2}" month)
math(EXPR month "${month} + 1" OUTPUT_FORMAT DECIMAL)
string(LENGTH "${month}" digits)
if(digits EQUAL 1)
  set(month "0${month}")
endif()
string(LENGTH "${day}" digits)
if(digits EQUAL 1)
  set(day "0${day}")
endif()
set(MORLIX_RELEASE_DATE "${year}-${month}-${day}")
configure_file("${CMAKE_SOURCE_DIR}/packaging/app.morlix.studio.metainfo.xml.in"
               "${MORLIX_PACKAGING_DIR}/app.morlix.studio.metainfo.xml" @ONLY)
install(FILES "${MORLIX_PACKAGING_DIR}/app.morlix.studio.metainfo.xml"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT program)
find_program(MORLIX_APPSTREAMCLI appstreamcli)
if(MORLIX_APPSTREAMCLI)
  add_test(NAME packaging_metainfo_valid
           COMMAND ${MORLIX_APPSTREAMCLI} validate --no-net --pedantic
                   "${MORLIX_PACKAGING_DIR}/app.morlix.studio.metainfo.xml")
endif()

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "morlix-studio")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Morlix studio developers <studio@morlix.invalid>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "video")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program data)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME "morlix-studio")
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION "Who is Rera Morlix desktop application
The studio turns a photo of a person into a short reveal video: a black
silhouette of the person, a flash, then the person in colour while their
name is announced. It cuts the person out of the photo with a neural
network, draws the lettering and the announcer's voice itself, and writes
a 1080p H.264/AAC MP4 file; everything runs on this computer.")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)
# The model and faces come from the data package of the same release. Playback of the finished
# video and the announcer's voice data are loaded at run time, so shlibdeps cannot see them.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS
    "morlix-studio-data (= ${PROJECT_VERSION}), gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav, gstreamer1.0-pulseaudio | gstreamer1.0-alsa, espeak-ng-data, fonts-dejavu-core, fonts-wqy-microhei, fonts-noto-ui-core, fonts-noto-color-emoji")

set(CPACK_DEBIAN_DATA_PACKAGE_NAME "morlix-studio-data")
set(CPACK_DEBIAN_DATA_PACKAGE_ARCHITECTURE "all")
set(CPACK_DEBIAN_DATA_PACKAGE_SECTION "video")
set(CPACK_COMPONENT_DATA_DESCRIPTION "Who is Rera Morlix studio data
The cut-out model and the lettering faces of the Who is Rera Morlix
studio, which turns a photo of a person into a short reveal video. This
package holds the architecture-independent files; the program is in
morlix-studio.")
include(CPack)
