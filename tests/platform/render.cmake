velmora_test(NAME platform_manual_output_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ManualAudioOutputTest.cpp
  LIBS velmora_platform_fake)
