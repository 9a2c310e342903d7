# Makes a database file from the schema with the sqlite3 shell (cmake -P).
find_program(SQLITE3 sqlite3 REQUIRED)
get_filename_component(dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
file(REMOVE ${OUT}.tmp)
execute_process(COMMAND ${SQLITE3} -bail ${OUT}.tmp ".read ${SCHEMA}"
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUT}.tmp)
  message(FATAL_ERROR "schema.sql failed: ${err}")
endif()
file(RENAME ${OUT}.tmp ${OUT})
