#!/usr/bin/env bash
# Lays a portable program folder: scripts/program-folder.sh BUILT FOLDER
# Copies the built program folder BUILT (build/app: the program, the control library, the
# tools) into FOLDER, replacing each program file whole (a program running from FOLDER keeps
# its own copy), and gives FOLDER an empty database of the program's schema only when its
# data/ holds none. It never replaces, moves or deletes anything in FOLDER/data.
set -euo pipefail
built=${1:?usage: scripts/program-folder.sh BUILT FOLDER}
folder=${2:?usage: scripts/program-folder.sh BUILT FOLDER}
pristine=$(cd "$built/.." && pwd)/pristine/DataBase.mdb
[ -x "$built/Vorlan1" ] || { echo "program-folder: no program in $built: build first" >&2; exit 1; }
[ -f "$pristine" ] || { echo "program-folder: no $pristine: build first" >&2; exit 1; }

mkdir -p "$folder/data"
real=$(cd "$folder" && pwd -P)
case "$real" in
  /usr/lib/vorlan1) echo "program-folder: $folder is the installed package's folder" >&2; exit 1 ;;
esac
case "$real/" in
  "$(cd "$built/.." && pwd -P)"/*)
    echo "program-folder: $folder is inside the build folder, which holds no records" >&2; exit 1 ;;
esac

for file in "$built"/*; do
  [ -f "$file" ] || continue
  name=$(basename "$file")
  cmp -s "$file" "$folder/$name" && continue
  cp -p "$file" "$folder/.$name.new"
  mv -f "$folder/.$name.new" "$folder/$name"
done

if [ ! -e "$folder/data/DataBase.mdb" ] && [ ! -L "$folder/data/DataBase.mdb" ] \
   && [ ! -e "$folder/data/server.conf" ]; then
  cp "$pristine" "$folder/data/.DataBase.mdb.new"
  mv "$folder/data/.DataBase.mdb.new" "$folder/data/DataBase.mdb"
  echo "program-folder: a new, empty database in $folder/data/DataBase.mdb"
fi
