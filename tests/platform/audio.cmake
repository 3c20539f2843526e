pkg_check_modules(VELMORA_TEST_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
velmora_test(NAME platform_audiofile_test SOURCES AudioFileTest.cpp
  LIBS velmora_platform PkgConfig::VELMORA_TEST_SNDFILE Qt5::Core)
velmora_test(NAME platform_audiostream_test SOURCES AudioStreamTest.cpp
  LIBS velmora_platform velmora_platform_fake TSAN)
