# Brings the runtime folder up to date: format.dat and the empty working folders.
# Called with -DSOURCE_DIR=<repo>/assets -DRUNTIME_DIR=<folder of the executables>.

foreach(folder Output Merge Snapshot)
  file(MAKE_DIRECTORY ${RUNTIME_DIR}/${folder})
endforeach()

set(source ${SOURCE_DIR}/format.dat)
set(target ${RUNTIME_DIR}/format.dat)
if(EXISTS ${source})
  file(COPY_FILE ${source} ${target} ONLY_IF_DIFFERENT)
elseif(NOT EXISTS ${target})
  # Until the catalogue is written an empty file keeps the folder's layout complete.
  file(TOUCH ${target})
endif()
