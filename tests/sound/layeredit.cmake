velmora_test(NAME sound_layer_edit_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LayerEditTest.cpp
  LIBS velmora_sound)
