pkg_check_modules(LZO2 REQUIRED IMPORTED_TARGET lzo2)
qvk_library(qvk_stream_decoder SOURCES stream_decoder.cpp decode_command.cpp
  DEPS qvk_printerport qvk_gdi qvk_files PkgConfig::LZO2)
qvk_test(qvk_stream_decoder_test SOURCES stream_decoder_test.cpp DEPS qvk_stream_decoder)
add_dependencies(qvk_stream_decoder_test printersim)
