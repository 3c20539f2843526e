# The program's shared JACK client, which carries the JACK MIDI inputs and
# the JACK audio output in one process call.
pkg_check_modules(VELMORA_JACK REQUIRED IMPORTED_TARGET jack)

target_sources(velmora_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/JackClient.h
  ${CMAKE_CURRENT_LIST_DIR}/JackClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JackMidiIn.h
  ${CMAKE_CURRENT_LIST_DIR}/JackMidiIn.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JackAudioOutput.h
  ${CMAKE_CURRENT_LIST_DIR}/JackAudioOutput.cpp)
target_link_libraries(velmora_platform PRIVATE PkgConfig::VELMORA_JACK)
