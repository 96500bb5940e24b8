# `cmake --install <build> --prefix <folder>` makes a complete, self-contained Quorvel folder: the programs,
# everything the program expects beside its executable, and "Uninstall.txt", the list Uninstall works
# through. scripts/install.sh also registers the desktop-menu entry for the user.
#
# The rules come in three components: "program", what every copy holds; "portable", what only a
# self-contained folder holds (Uninstall, the updater, the working folders, the icon the menu entry uses);
# "package", what only the Debian package holds (cmake/Package.cmake), left out of a plain install.

install(TARGETS quorvel quorvel-cli RUNTIME DESTINATION . COMPONENT program)
install(FILES ${QUORVEL_RUNTIME_DIR}/format.dat ${QUORVEL_RUNTIME_DIR}/Complete.wav DESTINATION .
  COMPONENT program)
install(FILES ${QUORVEL_RUNTIME_DIR}/data/oldfilm.dat DESTINATION data COMPONENT program)
install(DIRECTORY ${QUORVEL_RUNTIME_DIR}/help DESTINATION . COMPONENT program)

install(TARGETS Uninstall quorvel-upgrade RUNTIME DESTINATION . COMPONENT portable)
install(FILES ${QUORVEL_APP_ICON} DESTINATION . RENAME quorvel.png COMPONENT portable)
foreach(folder Output Merge Snapshot)
  install(DIRECTORY DESTINATION ${folder} COMPONENT portable)
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)

# Last, so it sees every file installed before it.
install(CODE "set(QUORVEL_WORKING_FOLDERS Output Merge Snapshot)" COMPONENT portable)
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/WriteUninstallList.cmake COMPONENT portable)
