velmora_test(NAME platform_midi_port_name_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/MidiPortNameTest.cpp
  LIBS velmora_platform)
