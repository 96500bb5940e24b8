# CMake generated Testfile for 
# Source directory: /work/wt-player/tests/cli
# Build directory: /work/wt-player/build-tsan/tests/cli
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt-player/build-tsan/tests/cli/cli_tests[1]_include.cmake")
