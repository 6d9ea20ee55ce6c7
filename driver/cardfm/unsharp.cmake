# The engine's image routines: the unsharp-mask export behind UnsharpMaskImg,
# the spare resampler and colour converter, and the dormant "GRAY" raster path.
qvk_library(qvk_cardfm_unsharp
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/dib.cpp
    ${CMAKE_CURRENT_LIST_DIR}/image_export.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unsharp_mask.cpp
    ${CMAKE_CURRENT_LIST_DIR}/resample.cpp
    ${CMAKE_CURRENT_LIST_DIR}/color_converter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/raster_writer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/raster_path.cpp
  DEPS qvk_gdi qvk_system)

qvk_test(qvk_cardfm_unsharp_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/unsharp_mask_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/resample_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/color_converter_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/raster_writer_test.cpp
  DEPS qvk_cardfm_unsharp)
