# Makes a database file from the schema with the sqlite3 shell (cmake -P): SCHEMA names
# schema.sql and the steps of the later versions, in order, separated by '|'.
find_program(SQLITE3 sqlite3 REQUIRED)
get_filename_component(dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
file(REMOVE ${OUT}.tmp)
string(REPLACE "|" ";" files "${SCHEMA}")
foreach(f IN LISTS files)
  execute_process(COMMAND ${SQLITE3} -bail ${OUT}.tmp ".read ${f}"
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    file(REMOVE ${OUT}.tmp)
    message(FATAL_ERROR "${f} failed: ${err}")
  endif()
endforeach()
file(RENAME ${OUT}.tmp ${OUT})
