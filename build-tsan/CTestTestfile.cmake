# CMake generated Testfile for 
# Source directory: /work/wt-player
# Build directory: /work/wt-player/build-tsan
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("src/media")
subdirs("tools/assetgen")
subdirs("src")
subdirs("src/app")
subdirs("src/cli")
subdirs("bench")
subdirs("tests")
