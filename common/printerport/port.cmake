# The printer port object: port kind, opening, reads, writes and exchanges,
# the UDP query, the reachability probe and the HID reports.
qvk_library(qvk_printer_port
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/printer_port.cpp
    ${CMAKE_CURRENT_LIST_DIR}/port_io.cpp
    ${CMAKE_CURRENT_LIST_DIR}/net_query_channel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/icmp_pinger.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hid_device_manager.cpp
  DEPS qvk_spool qvk_devices qvk_net qvk_registry qvk_text qvk_system)
qvk_test(qvk_printer_port_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/port_kind_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/usb_port_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tcp_port_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hid_port_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/net_query_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/icmp_pinger_test.cpp
  DEPS qvk_printer_port qvk_printersim)
