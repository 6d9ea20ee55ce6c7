# What both driver plug-ins share: the status monitor's pipe client and the
# system helpers with the debug log.
qvk_library(qvk_driver_helpers
  SOURCES status_client.cpp system_helpers.cpp
  DEPS qvk_ipc qvk_spool qvk_files qvk_text qvk_system)
qvk_test(qvk_driver_helpers_test
  SOURCES status_client_test.cpp system_helpers_test.cpp
  DEPS qvk_driver_helpers)
