# Card masks, print areas, special layers and the job's side data.
qvk_library(qvk_cardfm_masks
  SOURCES mask_buffer.cpp card_mask.cpp print_area.cpp bitmap_reader.cpp special_layers.cpp
          job_side_data.cpp
  DEPS qvk_cardfm_engine qvk_cardfm_dither qvk_settings qvk_spool qvk_registry qvk_files qvk_text
       qvk_system)
# Linked into the engine's module: nothing of it leaves the module.
set_target_properties(qvk_cardfm_masks PROPERTIES
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_compile_options(qvk_cardfm_masks PRIVATE -fno-gnu-unique)
# The job interface removes the side data when a document ends.
target_link_libraries(qvk_cardfm_engine PUBLIC qvk_cardfm_masks)

qvk_test(qvk_cardfm_masks_test
  SOURCES card_mask_test.cpp print_area_test.cpp bitmap_reader_test.cpp special_layers_test.cpp
          job_side_data_test.cpp masks_test_support.cpp engine_test_support.cpp
  DEPS qvk_cardfm_masks)
