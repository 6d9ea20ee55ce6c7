# Plane dithering: the nine methods and the threshold screens.
qvk_library(qvk_cardfm_dither SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/dither.cpp
  ${CMAKE_CURRENT_LIST_DIR}/threshold_screens.cpp)
qvk_test(qvk_cardfm_dither_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/dither_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/threshold_screens_test.cpp
  DEPS qvk_cardfm_dither)
