# velmora_sound: the sampler, its voices, the real-time core shared by the
# whole sound engine and the audio engine facade.
add_library(velmora_sound STATIC
  ${CMAKE_CURRENT_LIST_DIR}/StereoFrame.h
  ${CMAKE_CURRENT_LIST_DIR}/VelmoraSamplerTypes.h
  ${CMAKE_CURRENT_LIST_DIR}/VelmoraSamplerTypes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VelmoraRtRing.h
  ${CMAKE_CURRENT_LIST_DIR}/VelmoraRtCore.h
  ${CMAKE_CURRENT_LIST_DIR}/VelmoraRtCore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VelmoraSamplerVoice.h
  ${CMAKE_CURRENT_LIST_DIR}/VelmoraSamplerVoice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VelmoraNoteLock.h
  ${CMAKE_CURRENT_LIST_DIR}/VelmoraNoteLock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VelmoraSampler.h
  ${CMAKE_CURRENT_LIST_DIR}/VelmoraSampler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MultitrackPlayer.h
  ${CMAKE_CURRENT_LIST_DIR}/MultitrackPlayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VelmoraAudioEngine.h
  ${CMAKE_CURRENT_LIST_DIR}/VelmoraAudioEngine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VelmoraRecordingTypes.h
  ${CMAKE_CURRENT_LIST_DIR}/VelmoraAudioEngineRecording.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VelmoraLayerEdit.h
  ${CMAKE_CURRENT_LIST_DIR}/VelmoraLayerDrags.h
  ${CMAKE_CURRENT_LIST_DIR}/VelmoraLayerEdit.cpp
)
target_include_directories(velmora_sound PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(velmora_sound PUBLIC velmora_dsp velmora_tracks velmora_core velmora_platform Qt5::Core)
