# The engine's image routines: the unsharp-mask export behind UnsharpMaskImg,
# the spare resampler and colour converter, and the dormant "GRAY" raster path.
set(QVK_UNSHARP_DIR ${CMAKE_CURRENT_LIST_DIR})

qvk_library(qvk_cardfm_unsharp
  SOURCES
    ${QVK_UNSHARP_DIR}/dib.cpp
    ${QVK_UNSHARP_DIR}/image_export.cpp
    ${QVK_UNSHARP_DIR}/unsharp_mask.cpp
    ${QVK_UNSHARP_DIR}/resample.cpp
    ${QVK_UNSHARP_DIR}/color_converter.cpp
    ${QVK_UNSHARP_DIR}/raster_writer.cpp
    ${QVK_UNSHARP_DIR}/raster_path.cpp
  DEPS qvk_gdi qvk_system)

# The raster path stays out of the engine unless asked for; even built in,
# its switch keeps it off.
option(QVK_CARDFM_RASTER_WRITER "Build the dormant GRAY raster path into QVK7100FM" OFF)
if(QVK_CARDFM_RASTER_WRITER)
  target_sources(qvk_cardfm PRIVATE ${QVK_UNSHARP_DIR}/raster_seam.cpp)
endif()

# The engine module once more with the raster path built in, for the test that
# the print stream is the same either way. Sources and libraries are the
# module's own, whatever else adds to it.
qvk_module(qvk_cardfm_raster_built_in OUTPUT QVK7100FMRW
  SOURCES $<TARGET_PROPERTY:qvk_cardfm,SOURCES>
          $<$<NOT:$<BOOL:${QVK_CARDFM_RASTER_WRITER}>>:${QVK_UNSHARP_DIR}/raster_seam.cpp>
  DEPS $<TARGET_PROPERTY:qvk_cardfm,LINK_LIBRARIES>)

qvk_test(qvk_cardfm_unsharp_test
  SOURCES
    ${QVK_UNSHARP_DIR}/unsharp_mask_test.cpp
    ${QVK_UNSHARP_DIR}/resample_test.cpp
    ${QVK_UNSHARP_DIR}/color_converter_test.cpp
    ${QVK_UNSHARP_DIR}/raster_writer_test.cpp
  DEPS qvk_cardfm_unsharp)

# The raster path on the engine's job frame, in process.
qvk_test(qvk_cardfm_raster_seam_test
  SOURCES
    ${QVK_UNSHARP_DIR}/raster_seam_test.cpp
    ${QVK_UNSHARP_DIR}/raster_seam.cpp
    ${QVK_UNSHARP_DIR}/engine_test_support.cpp
    ${QVK_UNSHARP_DIR}/inert_seams.cpp
  DEPS qvk_cardfm_engine)

# The exports through the loaded module.
qvk_test(qvk_cardfm_unsharp_module_test
  SOURCES ${QVK_UNSHARP_DIR}/unsharp_module_test.cpp
  DEPS qvk_cardprint qvk_gdi qvk_process qvk_system)
add_dependencies(qvk_cardfm_unsharp_module_test
  qvk_cardfm qvk_cardfm_raster_built_in qvk_cardfm_colorlib_standin)
