# The program's schema, described once (included by the build's cmake -P scripts): the six
# tables of the records, the history kept beside them and the query the class report card
# reads. From this list the build writes version 1 of both engines' schema (schema_files.cmake:
# schema.sql, pg/schema.sql), the history's table and triggers of version 2
# (history_triggers.cmake) and the C++ description the program walks (schema.cpp includes it).
#
# schema_table(NAME COLUMN...): a table, each column as "name kind [flag...] [title]".
#   kind     int (INTEGER, bigint), text (TEXT, text), real (REAL, double precision) or photo
#            (BLOB, bytea; the history records it as its byte count and SHA-256)
#   key      one of the table's primary key columns, in column order
#   notnull  NULL is refused: declared NOT NULL, or a key the table never holds without a value
#   index    the column has an index of its own, NAME_column
#   identity the server numbers the rows itself (GENERATED ALWAYS AS IDENTITY)
#   title    the rest of the line: what the windows call the column, where they name it (UTF-8)
# schema_view(NAME FROM ALIAS=TABLE... COLUMNS ALIAS.column...): a view's columns, each of the
# kind its table gives it.

cmake_policy(VERSION 3.25)

set(schema_record_tables "")

macro(schema_table table)
  set(schema_${table}_names "")
  set(schema_${table}_kinds "")
  set(schema_${table}_keys "")
  set(schema_${table}_notnull "")
  set(schema_${table}_indexed "")
  set(schema_${table}_identity "")
  set(schema_${table}_titles "")
  foreach(column IN ITEMS ${ARGN})
    if(NOT column MATCHES "^([A-Za-z]+) +(int|text|real|photo)(( +(key|notnull|index|identity))*)( +(.*))?$")
      message(FATAL_ERROR "schema_list.cmake: ${table}: \"${column}\" is no column")
    endif()
    set(name ${CMAKE_MATCH_1})
    set(flags "${CMAKE_MATCH_3}")
    set(title "${CMAKE_MATCH_7}")
    list(APPEND schema_${table}_names ${name})
    list(APPEND schema_${table}_kinds ${CMAKE_MATCH_2})
    if(title STREQUAL "")
      set(title "-")
    endif()
    list(APPEND schema_${table}_titles "${title}")
    if(flags MATCHES " key")
      list(APPEND schema_${table}_keys ${name})
    endif()
    if(flags MATCHES " notnull")
      list(APPEND schema_${table}_notnull 1)
    else()
      list(APPEND schema_${table}_notnull 0)
    endif()
    if(flags MATCHES " index")
      list(APPEND schema_${table}_indexed ${name})
    endif()
    if(flags MATCHES " identity")
      list(APPEND schema_${table}_identity ${name})
    endif()
  endforeach()
endmacro()

macro(schema_view view)
  cmake_parse_arguments(view_args "" "" "FROM;COLUMNS" ${ARGN})
  set(schema_${view}_from ${view_args_FROM})
  set(schema_${view}_columns ${view_args_COLUMNS})
endmacro()

# The six tables of the records, in the order a backup copies them (a course before the
# teachers who teach it, a student before the courses chosen for him).
schema_table(Tbl_base
  "Bid       int  key             پایه تحصیلی"
  "basename  text                 عنوان پایه تحصیلی")
schema_table(Tbl_lessen
  "Cid       int  key             کد درس"
  "booknam   text                 نام درس"
  "Bid       int  index           پایه تحصیلی"
  "vahed     real                 تعداد واحد")
schema_table(Tbl_techer
  "Tid       int  key             کد معلم"
  "name      text                 نام و نام خانوادگی"
  "madrak    text                 مدرک تحصیلی"
  "tel       text                 تلفن تماس"
  "cid       int  index           کد درس"
  "addres    text                 آدرس")
schema_table(Tbl_student
  "Sid       int  key             کد دانش‌آموز"
  "lname     text                 نام"
  "fname     text                 نام خانوادگی"
  "fader     text"
  "brithdate text"
  "code      text"
  "jabfader  text"
  "telfader  text"
  "telhome   text"
  "adres     text"
  "Bid       int                  پایه تحصیلی"
  "vdate     text"
  "Picture   photo")
schema_table(Tbl_select
  "Sid       int  key notnull     کد دانش‌آموز"
  "Cid       int  key notnull index کد درس"
  "Tid       int                  کد معلم")
schema_table(Tbl_no
  "Sid       int  key notnull     کد دانش‌آموز"
  "Cid       int  key notnull index کد درس"
  "No        real                 نمره")
set(schema_record_tables Tbl_base Tbl_lessen Tbl_techer Tbl_student Tbl_select Tbl_no)

# The history of the changes (version 2): it travels with the records but is not one of them.
schema_table(Tbl_history
  "Hid         int  key notnull identity"
  "At          text notnull"
  "Clerk       text"
  "Workstation text"
  "Action      text notnull"
  "TableName   text"
  "RowKey      text"
  "ColumnName  text"
  "OldValue    text"
  "NewValue    text")

# One row per grade, grouped by student, that the class report card reads; it has no key.
schema_view(Query1
  FROM s=Tbl_student b=Tbl_base l=Tbl_lessen n=Tbl_no
  COLUMNS s.Sid s.lname s.fname s.fader s.Bid b.basename l.Cid l.booknam l.vahed n.No)

# ---- What the scripts make of the list ----

set(file_int_type INTEGER)
set(file_text_type TEXT)
set(file_real_type REAL)
set(file_photo_type BLOB)
set(server_int_type bigint)
set(server_text_type text)
set(server_real_type "double precision")
set(server_photo_type bytea)
set(file_table_end ") STRICT;")
set(server_table_end ");")

# The words given each padded with blanks to one column past the longest, as `out` (a list).
function(schema_padded out)
  set(width 0)
  foreach(word IN LISTS ARGN)
    string(LENGTH "${word}" n)
    if(n GREATER width)
      set(width ${n})
    endif()
  endforeach()
  set(padded "")
  foreach(word IN LISTS ARGN)
    string(LENGTH "${word}" n)
    math(EXPR pad "${width} - ${n} + 1")
    string(REPEAT " " ${pad} gap)
    list(APPEND padded "${word}${gap}")
  endforeach()
  set(${out} "${padded}" PARENT_SCOPE)
endfunction()

# The CREATE TABLE of `table` in `dialect` (file, server), with the indexes of its columns.
function(schema_table_ddl out dialect table)
  schema_padded(padded ${schema_${table}_names})
  list(LENGTH schema_${table}_keys key_count)
  set(lines "")
  foreach(name kind notnull padded_name IN ZIP_LISTS schema_${table}_names schema_${table}_kinds
                                                     schema_${table}_notnull padded)
    set(line "  ${padded_name}${${dialect}_${kind}_type}")
    if(key_count EQUAL 1 AND name IN_LIST schema_${table}_keys)
      if(dialect STREQUAL "server" AND name IN_LIST schema_${table}_identity)
        string(APPEND line " GENERATED ALWAYS AS IDENTITY")
      endif()
      string(APPEND line " PRIMARY KEY")
    elseif(notnull)
      string(APPEND line " NOT NULL")
    endif()
    list(APPEND lines "${line}")
  endforeach()
  if(key_count GREATER 1)
    list(JOIN schema_${table}_keys ", " keys)
    list(APPEND lines "  PRIMARY KEY (${keys})")
  endif()
  list(JOIN lines ",\n" body)
  set(t "CREATE TABLE ${table} (\n${body}\n${${dialect}_table_end}")
  foreach(name IN LISTS schema_${table}_indexed)
    string(APPEND t "\nCREATE INDEX ${table}_${name} ON ${table} (${name});")
  endforeach()
  set(${out} "${t}" PARENT_SCOPE)
endfunction()

# The kind of a view's column "alias.column", as the table the alias names gives it.
function(schema_view_kind out view column)
  string(REPLACE "." ";" parts "${column}")
  list(POP_FRONT parts alias name)
  foreach(source IN LISTS schema_${view}_from)
    if(source MATCHES "^${alias}=(.+)$")
      list(FIND schema_${CMAKE_MATCH_1}_names ${name} i)
      if(i GREATER_EQUAL 0)
        list(GET schema_${CMAKE_MATCH_1}_kinds ${i} kind)
        set(${out} ${kind} PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  message(FATAL_ERROR "schema_list.cmake: ${view}: no table gives ${column}")
endfunction()

# The select list of a view: "SELECT s.Sid      AS Sid,", one column a line.
function(schema_view_select out view)
  schema_padded(padded ${schema_${view}_columns})
  set(lines "")
  foreach(column padded_column IN ZIP_LISTS schema_${view}_columns padded)
    string(REGEX REPLACE "^.*\\." "" name "${column}")
    list(APPEND lines "${padded_column}AS ${name}")
  endforeach()
  list(JOIN lines ",\n       " body)
  set(${out} "SELECT ${body}" PARENT_SCOPE)
endfunction()

# `text` written to `out` once its SHA-256 is `expected_sha256`: files and servers in the field
# hold this text, and a restore holds a file's schema to the program's, so a change that would
# alter a byte fails the build (`what` says which shipped text it must be).
function(schema_write_checked out text expected_sha256 what)
  string(SHA256 sha256 "${text}")
  if(NOT sha256 STREQUAL expected_sha256)
    file(REMOVE ${out})
    file(WRITE ${out}.rejected "${text}")
    message(FATAL_ERROR "${out}.rejected is not ${what} (SHA-256 ${sha256}, not "
                        "${expected_sha256}): a shipped version never changes, a change is a "
                        "new version")
  endif()
  file(REMOVE ${out}.rejected)
  file(WRITE ${out} "${text}")
endfunction()
