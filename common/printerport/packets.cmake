qvk_library(qvk_printerport SOURCES command_packet.cpp short_command.cpp DEPS qvk_system)
qvk_test(qvk_printerport_test SOURCES command_packet_test.cpp short_command_test.cpp
  DEPS qvk_printerport)
