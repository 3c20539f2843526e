# The picture of the open hand behind the main touch page's sensor nodes,
# drawn by hand for this project.
velmora_add_resource(NAME touch PREFIX /images BASE ${CMAKE_CURRENT_SOURCE_DIR}/images
  FILES ${CMAKE_CURRENT_SOURCE_DIR}/images/handrot4.svg)
