# Card masks, print areas, special layers and the job's side data.
qvk_library(qvk_cardfm_masks
  SOURCES mask_buffer.cpp card_mask.cpp print_area.cpp bitmap_reader.cpp layer_masks.cpp
          job_side_data.cpp
  DEPS qvk_cardfm_engine qvk_cardfm_dither qvk_settings qvk_spool qvk_registry qvk_files qvk_text
       qvk_system)
# The module's seams build the masks and remove the side data when a document ends.
target_link_libraries(qvk_cardfm PRIVATE qvk_cardfm_masks)

qvk_test(qvk_cardfm_masks_test
  SOURCES card_mask_test.cpp print_area_test.cpp bitmap_reader_test.cpp layer_masks_test.cpp
          job_side_data_test.cpp masks_test_support.cpp engine_test_support.cpp
          inert_seams.cpp
  DEPS qvk_cardfm_masks qvk_process)
# The job frame with inert seams; the end of a document is tested through the
# engine module's exports.
add_dependencies(qvk_cardfm_masks_test qvk_cardfm)
