# Runs at install time, after every other install rule: writes Uninstall.txt from the files this install
# put in place. Files come first, then each folder after everything inside it and the installation folder
# last, so that Uninstall, which removes only empty folders, can remove them all. Files the user makes there
# later (Setup.ini, User.ini, outputs, snapshots) are not listed and stay.

# A relative prefix is taken from the folder cmake --install runs in, as the files were.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
cmake_path(SET prefix NORMALIZE "${prefix}")
string(REGEX REPLACE "(.)/+$" "\\1" prefix "${prefix}")
# Under DESTDIR the files land in a staging root, but the list names where they will be.
set(root "$ENV{DESTDIR}${prefix}")

set(files "")
set(folders ${QUORVEL_WORKING_FOLDERS})
foreach(installed IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  cmake_path(SET installed NORMALIZE "${installed}")
  string(FIND "${installed}" "${root}/" at)
  set(base "${root}")
  if(NOT at EQUAL 0)
    string(FIND "${installed}" "${prefix}/" at)
    set(base "${prefix}")
  endif()
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "${installed} lies outside the installation folder ${prefix}")
  endif()
  string(LENGTH "${base}/" skip)
  string(SUBSTRING "${installed}" ${skip} -1 relative)
  list(APPEND files "${relative}")
  cmake_path(GET relative PARENT_PATH parent)
  while(NOT parent STREQUAL "")
    list(APPEND folders "${parent}")
    cmake_path(GET parent PARENT_PATH parent)
  endwhile()
endforeach()
list(APPEND files Uninstall.txt)
list(REMOVE_DUPLICATES files)
list(SORT files)
list(REMOVE_DUPLICATES folders)

# Deepest first: a folder's own folders have more parts than it has.
set(byDepth "")
foreach(folder IN LISTS folders)
  string(REGEX MATCHALL "/" slashes "${folder}")
  list(LENGTH slashes depth)
  math(EXPR key "100 - ${depth}")
  list(APPEND byDepth "${key}|${folder}")
endforeach()
list(SORT byDepth COMPARE NATURAL)

set(text "Brastide Uninstall\n")
foreach(file IN LISTS files)
  string(APPEND text "${prefix}/${file}\n")
endforeach()
foreach(entry IN LISTS byDepth)
  string(REGEX REPLACE "^[0-9]+\\|" "" folder "${entry}")
  string(APPEND text "<DIR>${prefix}/${folder}\n")
endforeach()
string(APPEND text "<DIR>${prefix}\n")

message(STATUS "Installing: ${root}/Uninstall.txt")
file(WRITE "${root}/Uninstall.txt" "${text}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${root}/Uninstall.txt")
