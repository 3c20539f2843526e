pkg_check_modules(VELMORA_SOUND_TEST_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
velmora_test(NAME sound_player_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MultitrackPlayerTest.cpp
  LIBS velmora_sound PkgConfig::VELMORA_SOUND_TEST_SNDFILE)
velmora_test(NAME sound_engine_streams_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AudioEngineStreamsTest.cpp
  LIBS velmora_sound velmora_platform_fake PkgConfig::VELMORA_SOUND_TEST_SNDFILE)
velmora_test(NAME sound_song_render_safety_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SongRenderSafetyTest.cpp
  LIBS velmora_sound velmora_platform_fake PkgConfig::VELMORA_SOUND_TEST_SNDFILE TSAN)
pkg_check_modules(VELMORA_SOUND_TEST_JACK REQUIRED IMPORTED_TARGET jack)
velmora_test(NAME sound_jack_integration_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/JackIntegrationTest.cpp
  LIBS velmora_sound velmora_platform_fake PkgConfig::VELMORA_SOUND_TEST_SNDFILE PkgConfig::VELMORA_SOUND_TEST_JACK
  LABELS jack TIMEOUT 120)
velmora_test(NAME sound_pulse_integration_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PulseIntegrationTest.cpp
  LIBS velmora_sound velmora_platform_fake PkgConfig::VELMORA_SOUND_TEST_SNDFILE
  ENVIRONMENT LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/pulse-lsan.supp
  LABELS pulse TIMEOUT 120)
