tests/media/media_tests_autogen/timestamp: \
  /usr/share/cmake-3.25/Modules/GoogleTest.cmake \
  /work/wt-player/tests/media/CMakeLists.txt \
  /work/wt-player/tests/media/CommaLocale.cpp \
  /work/wt-player/tests/media/CommaLocale.h \
  /work/wt-player/tests/media/ConverterTest.cpp \
  /work/wt-player/tests/media/MediaFixtures.cpp \
  /work/wt-player/tests/media/MediaFixtures.h \
  /work/wt-player/tests/media/OptionTextTest.cpp \
  /work/wt-player/tests/media/PlayerTest.cpp \
  /work/wt-player/tests/media/ProbeTest.cpp \
  /usr/bin/cmake
