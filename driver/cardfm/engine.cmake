# The format engine QVK7100FM: the job interface and its internals in a static
# library (tests link it directly), the module with the exports on top.
set(QVK_CARDFM_DIR ${CMAKE_CURRENT_LIST_DIR})

qvk_library(qvk_cardfm_engine
  SOURCES
    ${QVK_CARDFM_DIR}/job_registry.cpp
    ${QVK_CARDFM_DIR}/job_interface.cpp
    ${QVK_CARDFM_DIR}/output_channel.cpp
    ${QVK_CARDFM_DIR}/panel_files.cpp
    ${QVK_CARDFM_DIR}/copies.cpp
    ${QVK_CARDFM_DIR}/color_library.cpp
  DEPS qvk_cardfm_unsharp qvk_settings qvk_process qvk_spool qvk_files qvk_text qvk_system)


# The module: the exports, and the print path behind the job interface's
# seams (strip separation, the side's command stream, the job's side data).
# Other parts of the engine add their exports to it.
qvk_module(qvk_cardfm OUTPUT QVK7100FM
  SOURCES
    ${QVK_CARDFM_DIR}/exports.cpp
    ${QVK_CARDFM_DIR}/unsharp_export.cpp
    ${QVK_CARDFM_DIR}/strip_seam.cpp
    ${QVK_CARDFM_DIR}/strip_masks.cpp
    ${QVK_CARDFM_DIR}/stream_seam.cpp
    ${QVK_CARDFM_DIR}/side_data.cpp
  DEPS qvk_cardfm_engine qvk_cardfm_stream qvk_cardfm_separation qvk_cardfm_dither)

# Stand-in for the outside colour library the engine finds beside itself.
qvk_module(qvk_cardfm_colorlib_standin OUTPUT zp380cl
  SOURCES ${QVK_CARDFM_DIR}/colorlib_standin/zp380cl.cpp
  DEPS qvk_system)

qvk_test(qvk_cardfm_engine_test
  SOURCES
    ${QVK_CARDFM_DIR}/engine_test_support.cpp
    ${QVK_CARDFM_DIR}/job_interface_test.cpp
    ${QVK_CARDFM_DIR}/output_channel_test.cpp
    ${QVK_CARDFM_DIR}/panel_files_test.cpp
    ${QVK_CARDFM_DIR}/copies_test.cpp
    ${QVK_CARDFM_DIR}/inert_seams.cpp
  DEPS qvk_cardfm_engine)
add_dependencies(qvk_cardfm_engine_test qvk_cardfm_colorlib_standin)

qvk_test(qvk_cardfm_exports_test
  SOURCES ${QVK_CARDFM_DIR}/exports_test.cpp ${QVK_CARDFM_DIR}/engine_test_support.cpp
  DEPS qvk_settings qvk_process qvk_spool qvk_files qvk_text qvk_system)
add_dependencies(qvk_cardfm_exports_test qvk_cardfm qvk_cardfm_colorlib_standin)
