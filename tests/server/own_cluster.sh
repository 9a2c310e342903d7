#!/usr/bin/env bash
# A small PostgreSQL cluster of one test's own, which the test may stop and start again
# (the shared test cluster must stay up for the other tests):
#
#   bash tests/server/own_cluster.sh init DIR PORT    make it in the empty folder DIR and start it
#   bash tests/server/own_cluster.sh tls DIR PORT     restart it listening also on 127.0.0.1:PORT,
#                                                     TLS only there, with a certificate made for
#                                                     "localhost" (DIR/server.crt) and a second,
#                                                     unrelated one in DIR/other.crt
#   bash tests/server/own_cluster.sh stop DIR         stop it at once, as a power cut would
#   bash tests/server/own_cluster.sh start DIR PORT [SETTING=VALUE...]   start it again
#   bash tests/server/own_cluster.sh remove DIR       stop it and remove DIR
#
# It listens on a unix socket in DIR only (no TCP port) and trusts whoever reaches that socket
# (DIR is the test's own temporary folder), except the role vorlan_refused, which its
# pg_hba.conf turns away. After `tls`, it listens on the loopback address too, by TLS only. The server refuses to run as root, so under root it
# runs as the `postgres` user.
set -euo pipefail
cmd=${1:?command}
dir=${2:?folder}
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ "$(id -u)" -eq 0 ]; then as_server=(runuser -u postgres --); else as_server=(); fi
start() {
  local port=$1 extra="" s
  shift
  for s in "$@"; do extra+=" -c $s"; done
  "${as_server[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-c listen_addresses='' -c unix_socket_directories='$dir' -p $port -c fsync=off$extra" start >/dev/null
}
case "$cmd" in
init)
  port=${3:?port}
  chmod 0711 "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
  "${as_server[@]}" "$bindir/initdb" -D "$dir/data" -U vorlan_admin --auth-local=trust --auth-host=reject \
    -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1
  { echo "local all vorlan_refused reject"; cat "$dir/data/pg_hba.conf"; } >"$dir/hba" && cat "$dir/hba" >"$dir/data/pg_hba.conf"
  start "$port"
  ;;
start) shift 2; start "$@" ;;
tls)
  port=${3:?port}
  for name in server other; do
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=localhost" \
      -keyout "$dir/$name.key" -out "$dir/$name.crt" >/dev/null 2>&1
  done
  cp "$dir/server.crt" "$dir/server.key" "$dir/data/"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir/data/server.crt" "$dir/data/server.key"
  chmod 0600 "$dir/data/server.key"
  { echo "hostssl all all 127.0.0.1/32 trust"; cat "$dir/data/pg_hba.conf"; } >"$dir/hba" &&
    cat "$dir/hba" >"$dir/data/pg_hba.conf"
  "${as_server[@]}" "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
  "${as_server[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-c listen_addresses='127.0.0.1' -c unix_socket_directories='$dir' -p $port -c fsync=off -c ssl=on" \
    start >/dev/null
  ;;
stop) "${as_server[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null ;;
remove)
  "${as_server[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
  ;;
*) echo "unknown command $cmd" >&2; exit 2 ;;
esac
