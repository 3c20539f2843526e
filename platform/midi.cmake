# MIDI ports: the interface of our own, the port-name rule, the pacer, the
# RtMidi backend (ALSA sequencer, then JACK, then none) with the ALSA
# library's messages routed to the debug log, and the test doubles
# (fake backend, fake pacer, simulated instrument).
pkg_check_modules(RTMIDI REQUIRED IMPORTED_TARGET rtmidi)
pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)
pkg_check_modules(VELMORA_ALSA REQUIRED IMPORTED_TARGET alsa)

target_sources(velmora_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MidiIO.h
  ${CMAKE_CURRENT_LIST_DIR}/MidiDeliveryQueue.h
  ${CMAKE_CURRENT_LIST_DIR}/MidiDeliveryQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MidiPortName.h
  ${CMAKE_CURRENT_LIST_DIR}/MidiPortName.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Pacer.h
  ${CMAKE_CURRENT_LIST_DIR}/RtMidiBackend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlatformLog.h
  ${CMAKE_CURRENT_LIST_DIR}/AlsaLog.h
  ${CMAKE_CURRENT_LIST_DIR}/AlsaLog.cpp)
target_link_libraries(velmora_platform PRIVATE PkgConfig::RTMIDI PkgConfig::JACK PkgConfig::VELMORA_ALSA)

target_sources(velmora_platform_fake PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FakePacer.h
  ${CMAKE_CURRENT_LIST_DIR}/FakeMidiBackend.h
  ${CMAKE_CURRENT_LIST_DIR}/FakeMidiBackend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SimulatedDevice.h
  ${CMAKE_CURRENT_LIST_DIR}/SimulatedDevice.cpp)
