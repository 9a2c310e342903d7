# Writes version 1 of the schema, schema.sql and pg/schema.sql, from their texts (schema.sql.in,
# pg/schema.sql.in and the report card's query and the grade levels both hold,
# schema_query_grades.sql.in) and the list of schema_list.cmake; and the C++ description of
# that list, record_tables.inc, history_table.inc and
# report_query.inc, that schema.cpp includes (cmake -P). SOURCE_DIR is data_access/,
# OUT_DIR where the files go.
#
# Files and servers in the field hold version 1 as it shipped written out by hand (commit
# 4eab87f), so the text written here is held to its SHA-256.
include(${SOURCE_DIR}/schema_list.cmake)

set(file_sha256 391907cf77d0b12bb102f1126ae852833f0e043458fe2a7f688a7f06cd26ac08)
set(server_sha256 f6220c597c590682d967823ee7f649393b201a9dfc253a90cde8f83cb2075a8c)

schema_view_select(query_columns Query1)
file(READ ${SOURCE_DIR}/schema_query_grades.sql.in query_grades)
string(REPLACE "@QUERY1_COLUMNS@" "${query_columns}" query_grades "${query_grades}")
string(REGEX REPLACE "\n$" "" query_grades "${query_grades}")

function(write_base in out dialect expected_sha256)
  set(tables "")
  foreach(table IN LISTS schema_record_tables)
    schema_table_ddl(t ${dialect} ${table})
    if(NOT tables STREQUAL "")
      string(APPEND tables "\n\n")
    endif()
    string(APPEND tables "${t}")
  endforeach()
  file(READ ${in} text)
  string(REPLACE "@TABLES@" "${tables}" text "${text}")
  string(REPLACE "@REPORT_QUERY_AND_GRADES@" "${query_grades}" text "${text}")
  schema_write_checked(${out} "${text}" ${expected_sha256} "version 1 as it shipped")
endfunction()

write_base(${SOURCE_DIR}/schema.sql.in ${OUT_DIR}/schema.sql file ${file_sha256})
write_base(${SOURCE_DIR}/pg/schema.sql.in ${OUT_DIR}/pg/schema.sql server ${server_sha256})

# The C++ description: each table as {"name", {{"column", type, key, notNull, title}, ...}}.
set(int_cpp Integer)
set(text_cpp Text)
set(real_cpp Real)
set(photo_cpp Blob)

function(cpp_column out name kind key notnull title)
  set(flags "")
  foreach(flag IN ITEMS ${key} ${notnull})
    if(flag)
      string(APPEND flags ", true")
    else()
      string(APPEND flags ", false")
    endif()
  endforeach()
  if(title STREQUAL "-")
    set(title nullptr)
  else()
    set(title "\"${title}\"")
  endif()
  set(${out} "{\"${name}\", ColumnType::${${kind}_cpp}${flags}, ${title}}" PARENT_SCOPE)
endfunction()

function(cpp_table out table)
  set(columns "")
  foreach(name kind notnull title IN ZIP_LISTS schema_${table}_names schema_${table}_kinds
                                               schema_${table}_notnull schema_${table}_titles)
    if(name IN_LIST schema_${table}_keys)
      set(key 1)
    else()
      set(key 0)
    endif()
    cpp_column(c ${name} ${kind} ${key} ${notnull} "${title}")
    list(APPEND columns "      ${c}")
  endforeach()
  list(JOIN columns ",\n" columns)
  set(${out} "  {\"${table}\",\n   {\n${columns}}}" PARENT_SCOPE)
endfunction()

set(tables "")
foreach(table IN LISTS schema_record_tables)
  cpp_table(t ${table})
  list(APPEND tables "${t}")
endforeach()
list(JOIN tables ",\n" tables)
cpp_table(history Tbl_history)
set(query "")
foreach(column IN LISTS schema_Query1_columns)
  schema_view_kind(kind Query1 ${column})
  string(REGEX REPLACE "^.*\\." "" name "${column}")
  cpp_column(c ${name} ${kind} 0 0 "-")
  list(APPEND query "      ${c}")
endforeach()
list(JOIN query ",\n" query)

# Each the initializer of one of schema.cpp's statics.
function(write_rows name text)
  file(WRITE ${OUT_DIR}/${name}.inc
       "// Made by the build (schema_files.cmake) from data_access/schema_list.cmake.\n${text}\n")
endfunction()
write_rows(record_tables "{\n${tables}\n}")
write_rows(history_table "${history}")
write_rows(report_query "  {\"Query1\",\n   {\n${query}}}")
