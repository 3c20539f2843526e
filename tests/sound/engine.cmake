velmora_test(NAME sound_engine_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AudioEngineTest.cpp
  LIBS velmora_sound velmora_platform_fake)
