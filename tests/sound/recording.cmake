velmora_test(NAME sound_recording_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecordingTest.cpp
  LIBS velmora_sound velmora_platform_fake)
velmora_test(NAME sound_recording_thread_test TSAN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecordingThreadTest.cpp
  LIBS velmora_sound velmora_platform_fake)
