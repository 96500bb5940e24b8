# CMake generated Testfile for 
# Source directory: /work/wt-player/tests/media
# Build directory: /work/wt-player/build-tsan/tests/media
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt-player/build-tsan/tests/media/media_tests[1]_include.cmake")
include("/work/wt-player/build-tsan/tests/media/media_job_tests[1]_include.cmake")
