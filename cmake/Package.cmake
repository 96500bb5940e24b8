# The Debian package, built by scripts/package.sh through CPack: the "program" component in
# /usr/lib/quorvel, and the "package" component around it: the marker that tells the program it is a system
# install (settings::PackagedMarker), the links on the PATH, the menu entry, the icons, the AppStream
# metadata, the manual pages and the Debian documentation files.

set(QUORVEL_PACKAGE_DIR /usr/lib/quorvel)
set(package_files ${CMAKE_BINARY_DIR}/package)
set(package_source ${CMAKE_SOURCE_DIR}/assets/package)
set(app_id org.quorvel.Quorvel)

# The program finds its folder from its own executable, through the link.
file(MAKE_DIRECTORY ${package_files}/bin)
foreach(program quorvel quorvel-cli)
  file(CREATE_LINK ../lib/quorvel/${program} ${package_files}/bin/${program} SYMBOLIC)
endforeach()

configure_file(${package_source}/${app_id}.metainfo.xml ${package_files}/${app_id}.metainfo.xml @ONLY)
set(gzipped "")
foreach(page quorvel.1 quorvel-cli.1 changelog)
  configure_file(${package_source}/${page} ${package_files}/${page} @ONLY)
  list(APPEND gzipped ${package_files}/${page}.gz)
  # -n: no name or time stamp, so the same sources make the same package.
  add_custom_command(OUTPUT ${package_files}/${page}.gz
    COMMAND gzip -9nf -k ${package_files}/${page}
    DEPENDS ${package_files}/${page}
    VERBATIM)
endforeach()
add_custom_command(OUTPUT ${package_files}/icons.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${package_files}/icons
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:quorvel-assetgen> --app-icons ${package_files}/icons
  COMMAND ${CMAKE_COMMAND} -E touch ${package_files}/icons.stamp
  DEPENDS quorvel-assetgen
  COMMENT "Drawing the program icon for the icon theme"
  VERBATIM)
add_custom_target(quorvel_package_files ALL DEPENDS ${gzipped} ${package_files}/icons.stamp)

install(FILES ${package_source}/packaged DESTINATION . COMPONENT package EXCLUDE_FROM_ALL)
install(FILES ${package_files}/bin/quorvel ${package_files}/bin/quorvel-cli DESTINATION /usr/bin
  COMPONENT package EXCLUDE_FROM_ALL)
install(FILES ${package_source}/${app_id}.desktop DESTINATION /usr/share/applications
  COMPONENT package EXCLUDE_FROM_ALL)
install(DIRECTORY ${package_files}/icons/ DESTINATION /usr/share/icons/hicolor
  COMPONENT package EXCLUDE_FROM_ALL)
install(FILES ${package_files}/${app_id}.metainfo.xml DESTINATION /usr/share/metainfo
  COMPONENT package EXCLUDE_FROM_ALL)
install(FILES ${package_files}/quorvel.1.gz ${package_files}/quorvel-cli.1.gz DESTINATION /usr/share/man/man1
  COMPONENT package EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_SOURCE_DIR}/assets/bash-completion/quorvel-cli
  DESTINATION /usr/share/bash-completion/completions COMPONENT package EXCLUDE_FROM_ALL)
install(FILES ${package_source}/copyright ${package_files}/changelog.gz DESTINATION /usr/share/doc/quorvel
  COMPONENT package EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Quorvel)
set(CPACK_PACKAGE_CONTACT "Quorvel developers <support@quorvel.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop video converter")
# CPack puts the summary first and indents each line of this.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Quorvel converts video and audio files for devices and formats: pick an output
profile, adjust size, encoders, bit rates, frame rate and sound, trim, crop,
add picture effects, join several files into one, choose the audio and
subtitle tracks, and preview the source with sound. quorvel-cli runs the
same conversions from the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${QUORVEL_PACKAGE_DIR})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL program package)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.quorvel.org/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The windows need a platform plugin, which libqt6gui6 only recommends.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET)
if(NOT deb_arch)
  set(deb_arch amd64)
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_arch})
set(CPACK_DEBIAN_FILE_NAME quorvel_${PROJECT_VERSION}_${deb_arch}.deb)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/deb)
include(CPack)
