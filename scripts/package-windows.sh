#!/usr/bin/env bash
# ./package windows: cross-builds the program, gathers the program folder with every library,
# plugin, font and translation it needs, and makes the setup program with NSIS:
# dist/Vorlan1-<version>-setup.exe. The portable folder is left in build-windows/stage/.
set -euo pipefail
cd "$(dirname "$0")/.."
triple=x86_64-w64-mingw32
prefix=$(bash scripts/windows-build.sh | tail -n1)
version=$(sed -n 's/^project(Vorlan1 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package: no version in CMakeLists.txt" >&2; exit 1; }

stage=build-windows/stage/Vorlan1
rm -rf build-windows/stage
mkdir -p "$stage"
app=build-windows/app
cp "$app/Vorlan1.exe" "$app/libprogres.dll" "$app/vorlan-server.exe" "$stage/"

qt=$prefix/qt
# The toolkit's plugins the program uses: the window system, the style, the database driver,
# the image formats of photos and the printers.
plugins=(platforms/qwindows.dll styles/qwindowsvistastyle.dll sqldrivers/qsqlite.dll
  imageformats/qjpeg.dll imageformats/qgif.dll imageformats/qico.dll)
for p in "${plugins[@]}"; do
  mkdir -p "$stage/plugins/$(dirname "$p")"
  cp "$qt/plugins/$p" "$stage/plugins/$p"
done
for p in "$qt"/plugins/printsupport/*.dll; do
  [ -e "$p" ] || continue
  mkdir -p "$stage/plugins/printsupport"
  cp "$p" "$stage/plugins/printsupport/"
done

# Every DLL that these need, found in the build's folders (what Windows itself has is skipped).
search=("$qt/bin" "$prefix/bin" /usr/lib/gcc/$triple/12-posix /usr/$triple/lib)
declare -A seen
needs() { $triple-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
queue=()
while IFS= read -r f; do queue+=("$f"); done < <(find "$stage" -name '*.dll' -o -name '*.exe')
while [ ${#queue[@]} -gt 0 ]; do
  f=${queue[0]}; queue=("${queue[@]:1}")
  for dll in $(needs "$f"); do
    key=${dll,,}
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    for d in "${search[@]}"; do
      hit=$(find "$d" -maxdepth 1 -iname "$dll" -print -quit 2>/dev/null)
      if [ -n "$hit" ]; then
        cp "$hit" "$stage/"
        queue+=("$stage/$(basename "$hit")")
        break
      fi
    done
  done
done

# Without their debugging sections: a setup program a quarter of the size.
find "$stage" \( -name '*.dll' -o -name '*.exe' \) -exec $triple-strip --strip-unneeded {} +

# Fonts Windows lacks: the titles' face, and a Persian face behind Tahoma.
mkdir -p "$stage/fonts"
cp /usr/share/fonts/truetype/farsiweb/titr.ttf /usr/share/fonts/truetype/farsiweb/nazli.ttf \
  /usr/share/fonts/truetype/farsiweb/nazlib.ttf "$stage/fonts/"
# The standard buttons and dialogs in Persian.
mkdir -p "$stage/translations"
cp /usr/share/qt6/translations/qtbase_fa.qm /usr/share/qt6/translations/qt_fa.qm "$stage/translations/"
printf '[Paths]\r\nPrefix=.\r\nPlugins=plugins\r\nTranslations=translations\r\n' > "$stage/qt.conf"

# The setup program: what to install and, in reverse, what to remove.
database=build-windows/pristine/DataBase.mdb
lists=build-windows/stage
files=$lists/files.nsh unfiles=$lists/unfiles.nsh
: > "$files"; : > "$unfiles"
abs=$(cd "$stage" && pwd)
while IFS= read -r dir; do
  rel=${dir#.}; rel=${rel#/}
  win=${rel//\//\\}
  echo "SetOutPath \"\$INSTDIR${win:+\\$win}\"" >> "$files"
  while IFS= read -r f; do
    echo "File \"$abs/${rel:+$rel/}$f\"" >> "$files"
    echo "Delete \"\$INSTDIR\\${win:+$win\\}$f\"" >> "$unfiles"
  done < <(cd "$stage/$rel" && find . -maxdepth 1 -type f -printf '%f\n' | sort)
done < <(cd "$stage" && find . -type d | sort)
(cd "$stage" && find . -mindepth 1 -type d | sort -r) | while IFS= read -r dir; do
  rel=${dir#./}
  echo "RMDir \"\$INSTDIR\\${rel//\//\\}\"" >> "$unfiles"
done
echo "SetOutPath \"\$INSTDIR\"" >> "$files"

mkdir -p dist
out=$PWD/dist/Vorlan1-$version-setup.exe
makensis -V2 -DVERSION="$version" -DDATABASE="$PWD/$database" -DFILES="$PWD/$files" \
  -DUNFILES="$PWD/$unfiles" -DOUTFILE="$out" packaging/windows/vorlan1.nsi
# The portable folder: the same program with its records in data\ beside it.
mkdir -p "$stage/data"
cp "$database" "$stage/data/DataBase.mdb"
echo "package: $out"
