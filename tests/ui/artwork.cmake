# The built-in artwork: paths, looks and the committed PNGs against a fresh
# render, also by the tool with the processor's vector paths switched off.
velmora_ui_test(NAME ui_artwork_test SOURCES ArtworkTest.cpp LIBS velmora_artrender_lib
  ENVIRONMENT VELMORA_ARTRENDER=$<TARGET_FILE:velmora_artrender>)
if(TARGET ui_artwork_test)
  add_dependencies(ui_artwork_test velmora_artrender)
endif()
