#!/bin/sh
# A throw-away PostgreSQL server for the tests that need one:
#
#   pg_test_server.sh start DIR   makes a new cluster, starts it, and writes
#                                 DIR/uri: a libpq URI that reaches it as its
#                                 superuser over the loopback port
#   pg_test_server.sh stop DIR    stops it and removes it and DIR; safe to
#                                 call whatever start left, or when it never ran
#
# The cluster (its data and its Unix socket) lives in a fresh folder under
# /tmp, which DIR/cluster names: a socket's path must stay short, and the
# server's own user must reach the folder whatever the build folder's
# parents allow. As root, the server runs as Debian's `postgres` user, since
# PostgreSQL refuses to run as root.
#
# The port is chosen by the server itself: start tries a random port below
# the kernel's range for outgoing connections and, when another process
# holds it (another run of the tests on this machine, for one), the next
# random one. The bind that starts the server is what holds the port, so
# two runs can never be handed the same one.
set -eu

usage() {
  echo "usage: $0 start|stop DIR" >&2
  exit 2
}
[ $# -eq 2 ] || usage
action=$1
dir=$2

bin=/usr/lib/postgresql/15/bin
# Bounds of each wait, in seconds: a loaded machine is slow, never stuck.
start_wait=120
ready_wait=60
port_tries=20

# Runs a command as the server's user, in the cluster's folder.
as_server() {
  if [ "$(id -u)" -eq 0 ]; then
    (cd "$cluster" && setpriv --reuid=postgres --regid=postgres --init-groups -- "$@")
  else
    (cd "$cluster" && "$@")
  fi
}

stop() {
  cluster=""
  [ -f "$dir/cluster" ] && cluster=$(cat "$dir/cluster")
  # Only a folder that start made is removed, whatever DIR/cluster says.
  case "$cluster" in
  /tmp/quorvantel-pg.*) ;;
  *) cluster="" ;;
  esac
  if [ -n "$cluster" ] && [ -d "$cluster" ]; then
    if [ -f "$cluster/data/postmaster.pid" ]; then
      as_server "$bin/pg_ctl" stop -D "$cluster/data" -m immediate -w -t "$start_wait" >/dev/null 2>&1 || true
    fi
    rm -rf "$cluster"
  fi
  rm -rf "$dir"
}

# Whether the server's log says it could not listen on the port it was given
# because something else holds it.
port_taken() {
  grep -q 'could not bind IPv4 address.*Address already in use' "$cluster/server.log"
}

start() {
  # What an earlier run left in DIR goes first.
  stop
  mkdir -p "$dir"
  cluster=$(mktemp -d /tmp/quorvantel-pg.XXXXXX)
  echo "$cluster" >"$dir/cluster"
  if [ "$(id -u)" -eq 0 ]; then
    id postgres >/dev/null 2>&1 || {
      echo "no user postgres to run the server as (Debian's postgresql package makes it)" >&2
      exit 1
    }
    chown postgres:postgres "$cluster"
  fi
  chmod 700 "$cluster"

  # The superuser's password, for connections over the port; the socket,
  # in a folder only the server's user may enter, trusts its clients.
  password=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  printf '%s\n' "$password" >"$cluster/password"
  [ "$(id -u)" -ne 0 ] || chown postgres:postgres "$cluster/password"
  as_server "$bin/initdb" -D "$cluster/data" -U quorvantel_test --pwfile="$cluster/password" \
    --encoding=UTF8 --locale=C --auth-local=trust --auth-host=scram-sha-256 --no-sync \
    >"$cluster/initdb.log" 2>&1 || {
    cat "$cluster/initdb.log" >&2
    echo "initdb failed" >&2
    exit 1
  }
  rm -f "$cluster/password"
  # Nothing here outlives the tests: durability is not wanted, speed is.
  cat >>"$cluster/data/postgresql.conf" <<EOF
listen_addresses = '127.0.0.1'
unix_socket_directories = '$cluster'
fsync = off
synchronous_commit = off
full_page_writes = off
EOF

  low=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)
  [ "$low" -gt 10000 ] || low=32768
  tries=0
  while :; do
    tries=$((tries + 1))
    port=$(shuf -i "10000-$((low - 1))" -n 1)
    rm -f "$cluster/server.log"
    if as_server "$bin/pg_ctl" start -D "$cluster/data" -l "$cluster/server.log" \
      -o "-p $port" -w -t "$start_wait" >/dev/null 2>&1; then
      break
    fi
    if [ -f "$cluster/server.log" ] && port_taken && [ "$tries" -lt "$port_tries" ]; then
      continue
    fi
    cat "$cluster/server.log" >&2 2>/dev/null || true
    echo "the server did not start (try $tries, port $port)" >&2
    exit 1
  done

  # Ready for connections over the port, not only started.
  deadline=$(($(date +%s) + ready_wait))
  until "$bin/pg_isready" -q -h 127.0.0.1 -p "$port" -t 5; do
    if [ "$(date +%s)" -ge "$deadline" ]; then
      echo "the server on port $port did not accept connections within ${ready_wait}s" >&2
      exit 1
    fi
    sleep 0.2
  done

  (umask 077 && printf 'postgresql://quorvantel_test:%s@127.0.0.1:%s/postgres\n' "$password" "$port" >"$dir/uri")
  echo "server on 127.0.0.1:$port and in $cluster, after $tries try(s)"
}

case "$action" in
start)
  # A start that fails leaves nothing running.
  trap 'status=$?; [ "$status" -eq 0 ] || stop; exit "$status"' EXIT
  trap 'exit 1' INT TERM HUP
  start
  trap - EXIT
  ;;
stop) stop ;;
*) usage ;;
esac
