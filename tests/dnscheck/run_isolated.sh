#!/bin/sh
# Runs a test program in a private network and mount namespace: loopback only, with test copies of
# /etc/resolv.conf and /etc/hosts, so lookups with the compiled-in defaults cannot leave the machine.
set -eu
program="$1"
shift
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
printf 'nameserver 127.0.0.1\nsearch example\n' >"$folder/resolv.conf"
printf '127.0.0.1 localhost\n::1 localhost\n192.0.2.80 intranet.example\n' >"$folder/hosts"
unshare --net --mount sh -eu -c '
  ip link set lo up
  mount --bind "$1/resolv.conf" /etc/resolv.conf
  mount --bind "$1/hosts" /etc/hosts
  shift
  QUORVANE_ISOLATED=1 exec "$@"
' sh "$folder" "$program" "$@"
