# Card masks, print areas, special layers and the job's side data.
qvk_library(qvk_cardfm_masks
  SOURCES mask_buffer.cpp card_mask.cpp print_area.cpp bitmap_reader.cpp special_layers.cpp
          job_side_data.cpp masks_stopgap.cpp
  DEPS qvk_settings qvk_cardfm_dither qvk_spool qvk_registry qvk_files qvk_text qvk_system)
qvk_test(qvk_cardfm_masks_test
  SOURCES card_mask_test.cpp print_area_test.cpp bitmap_reader_test.cpp special_layers_test.cpp
          job_side_data_test.cpp bmp_test_writer.cpp
  DEPS qvk_cardfm_masks)
