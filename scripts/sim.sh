# shellcheck shell=bash
# Sourced by the scripts that start the controller simulator.
# start_sim BUILD LINK LOG [tcsim options...]: starts BUILD/sim/tcsim serving a pseudo-terminal
# at LINK, its output in LOG (standard error to LOG.err when LOG is not /dev/null), and waits
# until LINK exists. Sets SIM_PID; stop_sim stops it and removes LINK's folder again when
# start_sim made it and nothing else was put there. Standard input is the caller's, so a
# caller may redirect it (start_sim ... <fifo) to switch faults while it runs.
start_sim() {
  local build=$1 link=$2 log=$3
  shift 3
  SIM_MADE_DIR=""
  if [ ! -d "$(dirname "$link")" ]; then
    mkdir -p "$(dirname "$link")"
    SIM_MADE_DIR=$(dirname "$link")
  fi
  # "<&0" keeps the caller's standard input: without a redirection of its own, a command
  # put in the background by a script reads /dev/null, and the faults could not be switched.
  "$build/sim/tcsim" --link "$link" "$@" <&0 >"$log" 2>"$log.err" &
  SIM_PID=$!
  for _ in $(seq 50); do
    [ -e "$link" ] && return 0
    if ! kill -0 "$SIM_PID" 2>/dev/null; then
      cat "$log" "$log.err" >&2
      echo "the simulator did not start" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "the simulator did not create $link within 5 s" >&2
  return 1
}

stop_sim() {
  if [ -n "${SIM_PID:-}" ]; then
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
    SIM_PID=""
  fi
  # tcsim removes its link as it ends; rmdir leaves a folder that is not empty alone.
  if [ -n "${SIM_MADE_DIR:-}" ]; then
    rmdir "$SIM_MADE_DIR" 2>/dev/null || true
    SIM_MADE_DIR=""
  fi
}
