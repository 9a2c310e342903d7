#!/usr/bin/env bash
# Runs a command beside a throwaway PostgreSQL cluster of its own:
#
#   bash scripts/test-server.sh COMMAND [ARGS...]
#
# The cluster lives in a fresh folder under /tmp, listens on a unix socket in that folder only
# (no TCP port), and is stopped and removed when the command ends, whatever its outcome. The
# server refuses to run as root, so under root it runs as the `postgres` user.
#
# What the command gets in its environment:
#   PGHOST, PGPORT          the socket folder and the port number its socket file carries
#   PGPASSFILE              a password file holding the roles' password (mode 0600)
#   VORLAN_TEST_SERVER      "1": the cluster is up (tests that need it run, not skip)
#   VORLAN_TEST_PG_ADMIN    a superuser role (for making and dropping test databases)
#   VORLAN_TEST_PG_OWNER    a role that owns the program's tables (runs vorlan-server init)
#   VORLAN_TEST_PG_CLERKS   the clerks' group role (no login): reads and writes rows only
#   VORLAN_TEST_PG_CLERK    one clerk's login, a member of that group
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bindir/initdb" ] || { echo "PostgreSQL server binaries not found (scripts/install-deps.sh installs them)" >&2; exit 1; }

root=$(mktemp -d /tmp/vorlan-pg.XXXXXX)
chmod 0711 "$root"
if [ "$(id -u)" -eq 0 ]; then
  as_server=(runuser -u postgres --)
  chown postgres: "$root"
else
  as_server=()
fi
port=$((40000 + $$ % 20000))

stop() {
  local rc=$?
  if [ -f "$root/data/postmaster.pid" ]; then
    "${as_server[@]}" "$bindir/pg_ctl" -D "$root/data" -m fast -w stop >/dev/null 2>&1 ||
      "${as_server[@]}" "$bindir/pg_ctl" -D "$root/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$root"
  exit "$rc"
}
trap stop EXIT
trap 'exit 130' INT TERM

# One random password for every role of this cluster, kept only in the password file.
password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
umask 077
printf '%s\n' "$password" >"$root/pwfile"
printf '*:*:*:*:%s\n' "$password" >"$root/pgpass"
[ "$(id -u)" -eq 0 ] && chown postgres: "$root/pwfile"

"${as_server[@]}" "$bindir/initdb" -D "$root/data" -U vorlan_admin --pwfile="$root/pwfile" \
  --auth-local=scram-sha-256 --auth-host=reject -E UTF8 --locale=C.UTF-8 >"$root/initdb.log" 2>&1 ||
  { cat "$root/initdb.log" >&2; exit 1; }
rm -f "$root/pwfile"
"${as_server[@]}" "$bindir/pg_ctl" -D "$root/data" -l "$root/server.log" -w -t 60 \
  -o "-c listen_addresses='' -c unix_socket_directories='$root' -p $port -c max_connections=200 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
  start >/dev/null || { cat "$root/server.log" >&2; exit 1; }

export PGHOST=$root PGPORT=$port PGPASSFILE=$root/pgpass
export VORLAN_TEST_SERVER=1 VORLAN_TEST_PG_ADMIN=vorlan_admin VORLAN_TEST_PG_OWNER=vorlan_owner \
  VORLAN_TEST_PG_CLERKS=vorlan_clerks VORLAN_TEST_PG_CLERK=vorlan_clerk
"$bindir/psql" -X -q -v ON_ERROR_STOP=1 -U vorlan_admin -d postgres <<SQL
CREATE ROLE vorlan_owner LOGIN CREATEDB PASSWORD '$password';
CREATE ROLE vorlan_clerks NOLOGIN;
CREATE ROLE vorlan_clerk LOGIN PASSWORD '$password' IN ROLE vorlan_clerks;
SQL
umask 022

"$@"
