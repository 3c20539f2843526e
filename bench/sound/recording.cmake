velmora_bench(NAME recording_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecordingBench.cpp
  LIBS velmora_sound velmora_platform_fake)
