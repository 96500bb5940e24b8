# `cmake --install <build> --prefix <folder>` makes a complete, self-contained Quorvel folder: the programs,
# everything the program expects beside its executable, and "Uninstall.txt", the list Uninstall works
# through. scripts/install.sh also registers the desktop-menu entry for the user.

install(TARGETS quorvel quorvel-cli Uninstall quorvel-upgrade RUNTIME DESTINATION .)
install(FILES ${QUORVEL_RUNTIME_DIR}/format.dat ${QUORVEL_RUNTIME_DIR}/Complete.wav DESTINATION .)
install(FILES ${QUORVEL_APP_ICON} DESTINATION . RENAME quorvel.png)
install(FILES ${QUORVEL_RUNTIME_DIR}/data/oldfilm.dat DESTINATION data)
install(DIRECTORY ${QUORVEL_RUNTIME_DIR}/help DESTINATION .)
foreach(folder Output Merge Snapshot)
  install(DIRECTORY DESTINATION ${folder})
endforeach()

# Last, so it sees every file installed before it.
install(CODE "set(QUORVEL_WORKING_FOLDERS Output Merge Snapshot)")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/WriteUninstallList.cmake)
