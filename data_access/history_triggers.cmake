# Writes version 2 of the schema, schema_v2.sql and pg/schema_v2.sql, from their texts
# (schema_v2.sql.in, pg/schema_v2.sql.in) and the list of schema_list.cmake (cmake -P): the
# history's table, and for each of the six tables, whose changes the history records, the file's triggers, one insert and one delete trigger a table
# and one update trigger a column, and the server's trigger function a table. SOURCE_DIR is
# data_access/, OUT_DIR where the two files go.
#
# Version 2 is written once for all: files in the field hold its triggers' text in their
# schema, and a restore holds a file's schema to the program's. So the text written here is
# held to the SHA-256 of the version-2 files as they shipped written out by hand (commit
# a04d608), and a change that would alter a byte of them fails the build. A later version is
# a step of its own.

include(${SOURCE_DIR}/schema_list.cmake)

set(file_sha256 c46338444443a87ab845c0a279505b506098a2669538f157652a516e4cb04f0d)
set(server_sha256 3b5a338a9873468ae39fc2aedb6ec0b50eb624f07822df7abca3cc4d78c1e5cf)

# The history's columns a trigger fills: all but its key, which the engine numbers.
set(columns_of_history ${schema_Tbl_history_names})
list(REMOVE_ITEM columns_of_history ${schema_Tbl_history_keys})
list(JOIN columns_of_history ", " columns_of_history)

# A table of the list: its key columns, its columns' names and their kinds.
macro(history_table_entry entry)
  set(table ${entry})
  set(keys ${schema_${table}_keys})
  set(names ${schema_${table}_names})
  set(kinds ${schema_${table}_kinds})
endmacro()

# A column of each kind as the text the history keeps, in the file's SQL and the server's;
# `@` stands for the column of a row (NEW.name, OLD.name).
set(file_int_spelling "CAST(@ AS TEXT)")
set(file_real_spelling "iif(@ IS NULL, NULL, printf('%.15g', @))")
set(file_text_spelling "@")
set(file_photo_spelling "history_photo(@)")
set(server_int_spelling "@::text")
set(server_real_spelling "@::text")
set(server_text_spelling "@")
set(server_photo_spelling "history_photo(@)")

# Column `column` of row `row` (NEW or OLD), of `kind`, as its text in `dialect` (file, server).
function(history_value out dialect row column kind)
  string(REPLACE "@" "${row}.${column}" v "${${dialect}_${kind}_spelling}")
  set(${out} "${v}" PARENT_SCOPE)
endfunction()

# The row's key as the history's RowKey: its columns joined by '|'; `cast` follows each.
function(row_key out row cast)
  set(parts "")
  foreach(k IN LISTS keys)
    list(APPEND parts "${row}.${k}${cast}")
  endforeach()
  list(JOIN parts " || '|' || " text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The file's trigger for a row inserted (NEW) or deleted (OLD): one history row a column that
# is not NULL, its value the new one (n) of an insert, the old one (o) of a delete.
set(row_slot_NEW n)
set(row_slot_OLD o)
function(file_row_trigger out action row)
  string(TOUPPER "${action}" event)
  row_key(key ${row} "")
  set(t "CREATE TRIGGER ${table}_history_${action} AFTER ${event} ON ${table} WHEN history_on() BEGIN\n")
  string(APPEND t "  INSERT INTO Tbl_history (${columns_of_history})\n")
  string(APPEND t "  SELECT strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), '${action}', '${table}', ${key}, c, o, n FROM (\n")
  set(selects "")
  foreach(name kind IN ZIP_LISTS names kinds)
    set(o NULL)
    set(n NULL)
    history_value(${row_slot_${row}} file ${row} ${name} ${kind})
    list(APPEND selects "    SELECT '${name}' AS c, ${o} AS o, ${n} AS n WHERE ${row}.${name} IS NOT NULL\n")
  endforeach()
  list(JOIN selects "    UNION ALL\n" body)
  string(APPEND t "${body}  );\nEND;\n\n")
  set(${out} "${t}" PARENT_SCOPE)
endfunction()

# The file's triggers of a table: insert, one update trigger a column (last column first: the
# engine runs the newest first, so a write of several columns records them in the table's
# order), delete.
function(file_triggers out)
  file_row_trigger(t insert NEW)
  row_key(key NEW "")
  set(last_first_names ${names})
  set(last_first_kinds ${kinds})
  list(REVERSE last_first_names)
  list(REVERSE last_first_kinds)
  foreach(name kind IN ZIP_LISTS last_first_names last_first_kinds)
    history_value(o file OLD ${name} ${kind})
    history_value(n file NEW ${name} ${kind})
    string(APPEND t "CREATE TRIGGER ${table}_history_${name} AFTER UPDATE OF ${name} ON ${table} WHEN history_on() AND OLD.${name} IS NOT NEW.${name} BEGIN\n")
    string(APPEND t "  INSERT INTO Tbl_history (${columns_of_history})\n")
    string(APPEND t "  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', '${table}', ${key}, '${name}', ${o}, ${n});\nEND;\n\n")
  endforeach()
  file_row_trigger(d delete OLD)
  set(${out} "${t}${d}" PARENT_SCOPE)
endfunction()

# The server's trigger function of a table and its trigger. A photo's change is recorded
# apart from the other columns', as its byte count and SHA-256.
function(server_triggers out)
  string(TOLOWER "history_${table}" function)
  row_key(new_key NEW "::text")
  row_key(old_key OLD "::text")
  set(inserted "")
  set(updated "")
  set(deleted "")
  set(photos "")
  foreach(name kind IN ZIP_LISTS names kinds)
    history_value(o server OLD ${name} ${kind})
    history_value(n server NEW ${name} ${kind})
    list(APPEND inserted "('${name}', ${n})")
    list(APPEND deleted "('${name}', ${o})")
    if(kind STREQUAL "photo")
      string(APPEND photos "    IF OLD.${name} IS DISTINCT FROM NEW.${name} THEN\n")
      string(APPEND photos "      INSERT INTO Tbl_history (${columns_of_history})\n")
      string(APPEND photos "      VALUES (history_now(), session_user, history_workstation(), 'update', '${table}', ${new_key}, '${name}', ${o}, ${n});\n")
      string(APPEND photos "    END IF;\n")
    else()
      list(APPEND updated "('${name}', ${o}, ${n})")
    endif()
  endforeach()
  list(JOIN inserted ", " inserted)
  list(JOIN updated ", " updated)
  list(JOIN deleted ", " deleted)
  set(into "    INSERT INTO Tbl_history (${columns_of_history})\n")
  set(select "    SELECT history_now(), session_user, history_workstation()")
  set(t "CREATE FUNCTION ${function}() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER\n")
  string(APPEND t "SET search_path = public, pg_temp AS $body$\nBEGIN\n")
  string(APPEND t "  IF history_quiet() THEN RETURN NULL; END IF;\n")
  string(APPEND t "  IF TG_OP = 'INSERT' THEN\n${into}")
  string(APPEND t "${select}, 'insert', '${table}', ${new_key}, c, o, n\n")
  string(APPEND t "    FROM (VALUES ${inserted}) AS v(c, n), LATERAL (SELECT NULL::text AS o) AS x WHERE n IS NOT NULL;\n")
  string(APPEND t "  ELSIF TG_OP = 'UPDATE' THEN\n${into}")
  string(APPEND t "${select}, 'update', '${table}', ${new_key}, c, o, n\n")
  string(APPEND t "    FROM (VALUES ${updated}) AS v(c, o, n) WHERE o IS DISTINCT FROM n;\n${photos}")
  string(APPEND t "  ELSE\n${into}")
  string(APPEND t "${select}, 'delete', '${table}', ${old_key}, c, o, n\n")
  string(APPEND t "    FROM (VALUES ${deleted}) AS v(c, o), LATERAL (SELECT NULL::text AS n) AS x WHERE o IS NOT NULL;\n")
  string(APPEND t "  END IF;\n  RETURN NULL;\nEND\n$body$;\n")
  string(APPEND t "CREATE TRIGGER ${table}_history AFTER INSERT OR UPDATE OR DELETE ON ${table} FOR EACH ROW EXECUTE FUNCTION ${function}();\n\n")
  set(${out} "${t}" PARENT_SCOPE)
endfunction()

set(file_text "")
set(server_text "")
set(counts "")
foreach(entry IN LISTS schema_record_tables)
  history_table_entry("${entry}")
  file_triggers(t)
  string(APPEND file_text "${t}")
  server_triggers(t)
  string(APPEND server_text "${t}")
  list(APPEND counts "${table} ' || (SELECT count(*) FROM ${table})")
endforeach()
# The row counts a restore's history row ends with, "Tbl_base 12, Tbl_lessen 30, ...".
list(JOIN counts "\n    || ', " counts)
set(counts "    || '${counts}")

# Each text fills a line of its own: its last line ends where that line does.
foreach(part file_text server_text)
  string(REGEX REPLACE "\n$" "" ${part} "${${part}}")
endforeach()

schema_table_ddl(file_history_table file Tbl_history)
schema_table_ddl(server_history_table server Tbl_history)

# The text of `in` with its @NAME@ lines filled, written to `out` once it is the text of the
# first shipped version-2 file.
function(write_step in out expected_sha256)
  file(READ ${in} text)
  string(REPLACE "@FILE_HISTORY_TRIGGERS@" "${file_text}" text "${text}")
  string(REPLACE "@SERVER_HISTORY_TRIGGERS@" "${server_text}" text "${text}")
  string(REPLACE "@SERVER_TABLE_COUNTS@" "${counts}" text "${text}")
  string(REPLACE "@FILE_HISTORY_TABLE@" "${file_history_table}" text "${text}")
  string(REPLACE "@SERVER_HISTORY_TABLE@" "${server_history_table}" text "${text}")
  schema_write_checked(${out} "${text}" ${expected_sha256}
                       "version 2 as it shipped (data_access/schema_v2.sql and pg/schema_v2.sql of git commit a04d608)")
endfunction()

write_step(${SOURCE_DIR}/schema_v2.sql.in ${OUT_DIR}/schema_v2.sql ${file_sha256})
write_step(${SOURCE_DIR}/pg/schema_v2.sql.in ${OUT_DIR}/pg/schema_v2.sql ${server_sha256})
