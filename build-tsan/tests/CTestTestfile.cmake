# CMake generated Testfile for 
# Source directory: /work/wt-player/tests
# Build directory: /work/wt-player/build-tsan/tests
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt-player/build-tsan/tests/logic_tests[1]_include.cmake")
include("/work/wt-player/build-tsan/tests/window_tests[1]_include.cmake")
include("/work/wt-player/build-tsan/tests/run_tests[1]_include.cmake")
include("/work/wt-player/build-tsan/tests/folder_tests[1]_include.cmake")
include("/work/wt-player/build-tsan/tests/profile_tests[1]_include.cmake")
include("/work/wt-player/build-tsan/tests/instance_tests[1]_include.cmake")
include("/work/wt-player/build-tsan/tests/user_profile_tests[1]_include.cmake")
subdirs("media")
subdirs("cli")
