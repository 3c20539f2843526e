# The project's own artwork. resources/art/ holds the SVG sources of the
# PNGs, which tools/velmora_artrender writes and which are committed; the
# hand picture images/hand3.svg is drawn by hand and shipped as it is.
velmora_add_resource(NAME images PREFIX /images BASE ${CMAKE_CURRENT_SOURCE_DIR}/images
  FILES ${CMAKE_CURRENT_SOURCE_DIR}/images/kynsikas5.png ${CMAKE_CURRENT_SOURCE_DIR}/images/hand3.svg)
# One list for every icon under /vappIcons: the hand view's and the volume's.
file(GLOB _vapp_icons CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/vappIcons/*.png)
velmora_add_resource(NAME vappIcons PREFIX /vappIcons BASE ${CMAKE_CURRENT_SOURCE_DIR}/vappIcons FILES ${_vapp_icons})
