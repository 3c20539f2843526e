# The hand view's paint at the window's size, per view and device layout.
velmora_bench(NAME hand_paint_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/HandPaintBench.cpp LIBS velmora_ui)
