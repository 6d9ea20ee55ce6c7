pkg_check_modules(LZO2 REQUIRED IMPORTED_TARGET lzo2)
qvk_library(qvk_cardfm_stream SOURCES page_stream.cpp DEPS qvk_printerport PkgConfig::LZO2)
qvk_test(qvk_cardfm_stream_test SOURCES page_stream_test.cpp DEPS qvk_cardfm_stream)
qvk_library(qvk_cardfm_separation SOURCES separation.cpp)
# The per-pixel passes are written for the vectoriser.
set_source_files_properties(separation.cpp PROPERTIES COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O3>")
qvk_test(qvk_cardfm_separation_test SOURCES separation_test.cpp DEPS qvk_cardfm_separation)
