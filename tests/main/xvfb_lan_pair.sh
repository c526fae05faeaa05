# Sourced after xvfb_common.sh (with XVFB_MANY=1) by the LAN tests and benchmarks: two
# machines, each a network namespace of its own held by a sleeping process, joined by a
# veth pair; the copies of the game named host and guest start in them.
#
#   lan_pair             makes them; exits with $LAN_SKIP (77) and a SKIP line where
#                        namespaces or a veth pair cannot be made here. Sets host_ns and
#                        guest_ns (the holders' pids), HOST_IP and GUEST_IP, and
#                        prefix_of[host] and prefix_of[guest].
#   in_host / in_guest   a command on that machine
#   lan_helpers          pids of background helpers to kill at cleanup (add to it)
# It sets cleanup_hook; a script with a hook of its own calls end_lan_helpers from it.
LAN_SKIP=77
lan_tools="$xvfb_here/xvfb_lan_tools.py"
lan_holders=()
lan_helpers=()
end_lan_helpers() {
  local pid
  for pid in "${lan_helpers[@]}" "${lan_holders[@]}"; do
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
cleanup_hook=end_lan_helpers

lan_ns_of() { readlink "/proc/$1/ns/net" 2>/dev/null || true; }
# Prints the pid of a sleeping process in a network namespace of its own.
lan_namespace() {
  unshare --net -- sleep 36000 >/dev/null 2>&1 &
  local pid=$! own deadline=$((SECONDS + XVFB_START_SECONDS))
  own=$(lan_ns_of self)
  while [ $SECONDS -lt $deadline ]; do
    if [ -n "$(lan_ns_of "$pid")" ] && [ "$(lan_ns_of "$pid")" != "$own" ] &&
      [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = sleep ]; then
      echo "$pid"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.02
  done
  kill -9 "$pid" 2>/dev/null || true
  return 1
}

# Commands started in the background call nsenter directly, so that $! is the command's
# own process (nsenter execs it) and a signal reaches it.
in_host() { nsenter --net="/proc/$host_ns/ns/net" "$@"; }
in_guest() { nsenter --net="/proc/$guest_ns/ns/net" "$@"; }

lan_pair() {
  [ "$(id -u)" -eq 0 ] || { echo "SKIP: making network namespaces needs root"; exit $LAN_SKIP; }
  host_ns=$(lan_namespace) || { echo "SKIP: cannot make network namespaces here"; exit $LAN_SKIP; }
  lan_holders+=("$host_ns")
  guest_ns=$(lan_namespace) || { echo "SKIP: cannot make network namespaces here"; exit $LAN_SKIP; }
  lan_holders+=("$guest_ns")
  in_host ip link add qvlan0 type veth peer name qvlan1 netns "$guest_ns" 2>/dev/null ||
    { echo "SKIP: cannot make a veth pair between two namespaces here"; exit $LAN_SKIP; }
  HOST_IP=10.214.0.1
  GUEST_IP=10.214.0.2
  local side dev ip
  for side in host guest; do
    if [ $side = host ]; then dev=qvlan0 ip=$HOST_IP; else dev=qvlan1 ip=$GUEST_IP; fi
    "in_$side" ip link set lo up
    "in_$side" ip addr add "$ip/24" dev $dev
    "in_$side" ip link set $dev up
    # The beacon's limited broadcast follows the default route: it leads to the other side.
    "in_$side" ip route add default dev $dev
  done
  # A fresh veth drops what is sent before its carrier is up: wait until a broadcast crosses.
  local listen_pid send_pid
  nsenter --net="/proc/$host_ns/ns/net" "$xvfb_python" "$lan_tools" linkcheck listen "$XVFB_WAIT_SECONDS" &
  listen_pid=$!
  nsenter --net="/proc/$guest_ns/ns/net" "$xvfb_python" "$lan_tools" linkcheck send "$XVFB_WAIT_SECONDS" &
  send_pid=$!
  wait "$listen_pid" || fail "the veth pair never carried a broadcast"
  kill "$send_pid" 2>/dev/null || true
  wait "$send_pid" 2>/dev/null || true
  prefix_of[host]="nsenter --net=/proc/$host_ns/ns/net"
  prefix_of[guest]="nsenter --net=/proc/$guest_ns/ns/net"
}

# The LAN tile's blue, as wait_for_pixel takes a colour.
TILE_BLUE='b >= 150 and b - r >= 70'
# Whether the purple room built far off shows on a capture: no terrain is purple, and no
# player here wears it, so a band of the room across the top of the view is tens of
# thousands of pixels.
WALL_PIXELS=30000
wall_shows() {
  purple=$(python3 "$lan_tools" count "$1" 0 0 1280 720 purple)
  [ "$purple" -ge "$WALL_PIXELS" ]
}
