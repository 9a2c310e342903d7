# Embeds data_access/schema.sql in a header (cmake -P), so a restore can build a database of
# the program's own schema: -DSCHEMA=<schema.sql> -DOUT=<header>.
file(READ ${SCHEMA} text)
if(text MATCHES "\\)schema_sql\"")
  message(FATAL_ERROR "schema.sql holds the raw-string delimiter")
endif()
set(header "// Generated from data_access/schema.sql by app/backup_schema.cmake; do not edit.\n#pragma once\ninline constexpr char kSchemaSql[] = R\"schema_sql(${text})schema_sql\";\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL header)
  file(WRITE ${OUT} "${header}")
endif()
