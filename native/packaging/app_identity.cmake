# The application identifier as the program computes it (vireon::appIdFromHost): the service
# host's labels in reverse order, then "app". Read from the one header that names the host, so
# the desktop file, icon and metainfo names cannot drift from the window's class and bus name.
file(STRINGS ${PROJECT_SOURCE_DIR}/native/context/include/vireon/service.hpp service_host_line
  REGEX "kServiceHost = \"")
string(REGEX REPLACE ".*kServiceHost = \"([^\"]+)\".*" "\\1" VIREON_SERVICE_HOST
  "${service_host_line}")
string(REPLACE "." ";" app_id_labels "${VIREON_SERVICE_HOST}")
list(REVERSE app_id_labels)
list(APPEND app_id_labels app)
list(JOIN app_id_labels "." VIREON_APP_ID)
set(VIREON_HOMEPAGE "https://${VIREON_SERVICE_HOST}")
