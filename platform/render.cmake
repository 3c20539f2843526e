# The manual audio output that tests use to pull frames through a render
# function on their own thread.
target_sources(velmora_platform_fake PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ManualAudioOutput.h
  ${CMAKE_CURRENT_LIST_DIR}/ManualAudioOutput.cpp)
