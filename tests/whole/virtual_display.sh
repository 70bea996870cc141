# Sourced by the whole-program test and benchmark (bash).
#
#   running <pid>
#     True while the process runs (an ended child that was not waited for yet
#     still answers kill -0, so look at its state).
#   virtual_display_start <work folder> [<Xvfb argument>...]
#     Starts Xvfb on a display number nobody uses (Xvfb picks it and writes it
#     to fd 3), with the arguments given besides (an -auth file, say), sets
#     xvfb_pid and exports DISPLAY. Calls the caller's
#     `fail <message>` when the server does not come up; its log is
#     <work folder>/xvfb.log.
#   virtual_display_stop
#     Ends that Xvfb, if one was started, and waits for it.
# Needs Xvfb (xvfb).

xvfb_pid=""

running() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != "Z" ] && [ "$state" != "X" ]
}

virtual_display_start() {
  local work=$1
  shift
  # -noreset: as a desktop's X server, it stays as it is when its last
  # client leaves (a reset then can refuse the next client's connection).
  Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp "$@" \
    3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    running "$xvfb_pid" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    sleep 0.1
  done
  [ -s "$work/display" ] || fail "Xvfb gave no display number"
  export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
}

virtual_display_stop() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
