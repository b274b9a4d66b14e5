# The update server's host name, one build setting for the page and the native updater: read from
# the page's module so that both show and check the same host. The updater takes it as
# QM_UPDATE_SERVER_HOST.
set(_qm_update_server_file "${PROJECT_SOURCE_DIR}/dist/assets/core/update_server.js")
file(STRINGS "${_qm_update_server_file}" _qm_update_server_line
     REGEX "^export const UPDATE_SERVER_HOST = \"[a-z0-9.-]+\";$")
list(LENGTH _qm_update_server_line _qm_update_server_lines)
if(NOT _qm_update_server_lines EQUAL 1)
  message(FATAL_ERROR "${_qm_update_server_file} must hold exactly one line "
                      "export const UPDATE_SERVER_HOST = \"host.name\";")
endif()
string(REGEX MATCH "\"([^\"]+)\"" _qm_update_server_quoted "${_qm_update_server_line}")
set(QM_UPDATE_SERVER_HOST "${CMAKE_MATCH_1}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_qm_update_server_file}")
