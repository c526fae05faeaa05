#!/usr/bin/env bash
# netns.sh <command...>: runs a command in a network namespace of its own with only
# loopback up, so no datagram the game sends (the LAN beacon above all) leaves the machine.
set -euo pipefail
if [ "$(id -u)" -eq 0 ]; then
  exec unshare --net -- bash -c 'ip link set lo up && exec "$@"' netns "$@"
else
  exec unshare --net --map-root-user -- bash -c 'ip link set lo up && exec "$@"' netns "$@"
fi
