# Turns the two build settings into "settings.h".
string(REPLACE "-" "" digits "${ZEV_CLASS_ID}")
string(LENGTH "${digits}" length)
if(NOT digits MATCHES "^[0-9A-Fa-f]+$" OR NOT length EQUAL 32)
  message(FATAL_ERROR "ZEV_CLASS_ID must be a GUID without braces, not '${ZEV_CLASS_ID}'")
endif()
string(REGEX REPLACE "^(........)(....)(....)(..)(..)(..)(..)(..)(..).*"
       "0x\\1, 0x\\2, 0x\\3, {0x\\4, 0x\\5, 0x\\6, 0x\\7, 0x\\8, 0x\\9" head "${digits}")
string(REGEX REPLACE ".*(..)(..)$" "0x\\1, 0x\\2}" tail "${digits}")
set(ZEV_CLASS_ID_FIELDS "${head}, ${tail}")

configure_file(cmake/settings.h.in generated/settings.h)
include_directories(${PROJECT_BINARY_DIR}/generated)
add_compile_definitions(ZEV_VENDOR_ID=${ZEV_VENDOR_ID})
