#!/usr/bin/env bash
# Makes a new program folder with a sample school in it and starts the program there, so that
# a first look shows filled lists: scripts/sample-school.sh [FOLDER] (default ~/vorlan-sample).
# FOLDER must not exist yet: a sample never takes the place of a school's records.
# VORLAN_NO_START=1 makes the folder without starting the program.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:-${HOME:?}/vorlan-sample}
if [ -e "$folder" ]; then
  echo "sample-school: $folder exists; a sample school goes into a new folder" >&2
  exit 1
fi
bash "$here/scripts/build.sh" run
mkdir -p "$folder/data"
sqlite3 -bail "$folder/data/.DataBase.mdb.new" ".read $here/build/data_access/schema/schema.sql" \
  ".read $here/scripts/sample-school.sql" >/dev/null
mv "$folder/data/.DataBase.mdb.new" "$folder/data/DataBase.mdb"
bash "$here/scripts/program-folder.sh" "$here/build/app" "$folder"
echo "Sample school: $folder/Vorlan1"
[ "${VORLAN_NO_START:-}" = 1 ] || exec "$folder/Vorlan1"
