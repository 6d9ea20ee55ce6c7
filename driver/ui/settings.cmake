# The private settings record, the job and page records, defaults,
# validation, DevMode requests, ribbon rules and card forms.
qvk_library(qvk_settings
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/private_devmode.cpp
    ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ribbons.cpp
    ${CMAKE_CURRENT_LIST_DIR}/card_forms.cpp
    ${CMAKE_CURRENT_LIST_DIR}/oem_devmode.cpp
  DEPS qvk_spool qvk_text qvk_system)

qvk_test(qvk_settings_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/private_devmode_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/settings_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ribbons_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/card_forms_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/oem_devmode_test.cpp
  DEPS qvk_settings)
