# Sourced by the whole-program test and benchmark (bash): a sound server of
# the caller's own, whose null sink's monitor is the default capture source,
# fed by paplay in a loop with the stereo tone of stereo_tone.c. Where
# PulseAudio's server is installed it is that server; elsewhere (a PipeWire
# desktop, whose packages leave it out) it is PipeWire's three daemons
# (private_pipewire.sh). "The server" below is either.
#
#   sound_server_start <work folder> <sink name> <stereo_tone binary>
#     Starts the server with its sockets in $XDG_RUNTIME_DIR (the caller
#     gives the programs a runtime folder and home of their own, so no user's
#     server is touched), exports PULSE_SERVER, makes the sink and its monitor
#     the defaults and starts the player. Sets sound_server_kind (pulseaudio
#     or pipewire). Fails (status 1) when no server can start; nothing is
#     left running then.
#   sound_server_start_idle <work folder> <sink name>
#     sound_server_start without the player: nothing plays into the sink.
#     Needs no paplay.
#   sound_server_start_or_skip <work folder> <sink name> <stereo_tone binary>
#     sound_server_start for a test: where no server can start, it says so
#     (with the caller's `say <message>`) and exits with status 77, which the
#     test suite counts as skipped.
#   sound_server_kill
#     Kills the server (SIGKILL, as a crashed sound service ends) and waits
#     until it has gone; the player keeps trying.
#   sound_server_restart
#     Starts the killed server again on the same socket, with the same sink
#     and defaults; the player goes on by itself once the server answers.
#     Fails (status 1) when the server does not come back.
#   sound_server_pause
#     Stops the server (SIGSTOP), as a hung sound service behaves: its socket
#     stays open and takes connections into its listen queue, nothing answers.
#   sound_server_resume
#     Lets the paused server go on (SIGCONT).
#   sound_server_one_stream
#     Waits (up to SOUND_SERVER_TIMEOUT_S) until exactly one capture stream
#     records from the server; sets sound_server_streams to the last count
#     seen. Fails (status 1) when there was not one by then.
#   sound_server_stop
#     Stops the player and the server (paused or not).
# Needs pactl and paplay (pulseaudio-utils), and either pulseaudio or what
# private_pipewire.sh needs.

readonly SOUND_SERVER_TIMEOUT_S=10
sound_server_pid=""
sound_player_pid=""
sound_server_kind=""

# shellcheck source=private_pipewire.sh
. "$(dirname "${BASH_SOURCE[0]}")/private_pipewire.sh"

sound_server_pause() {
  if [ "$sound_server_kind" = pipewire ]; then
    pipewire_signal STOP
  else
    kill -STOP "$sound_server_pid"
  fi
}

sound_server_resume() {
  pipewire_signal CONT
  if [ -n "$sound_server_pid" ]; then kill -CONT "$sound_server_pid" 2>/dev/null || true; fi
}

sound_server_streams=0

sound_server_one_stream() {
  local deadline=$((SECONDS + SOUND_SERVER_TIMEOUT_S))
  while :; do
    sound_server_streams=$(pactl list short source-outputs | grep -c . || true)
    [ "$sound_server_streams" -eq 1 ] && return 0
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

sound_server_stop() {
  local pid
  # A paused server takes no signal but SIGKILL until it goes on.
  sound_server_resume
  for pid in "$sound_player_pid" "$sound_server_pid"; do
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  sound_player_pid=""
  sound_server_pid=""
  pipewire_kill
}

sound_server_work=""
sound_server_sink=""

# Starts the server process and waits until it answers with its sink and
# the defaults set; status 1 (the process ended) when it does not.
sound_server_launch() {
  if [ "$sound_server_kind" = pipewire ]; then
    pipewire_launch "$sound_server_work" "$sound_server_sink"
    return
  fi
  local socket="$XDG_RUNTIME_DIR/pulse/native"
  mkdir -p -m 0700 "$XDG_RUNTIME_DIR/pulse"
  # -n: none of the system's start-up script (no hardware, no other modules).
  pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --disallow-exit \
    --disable-shm=yes --realtime=no --high-priority=no --log-target=stderr \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$socket" \
    -L "module-null-sink sink_name=$sound_server_sink rate=44100 channels=2" \
    >>"$sound_server_work/pulse.log" 2>&1 &
  sound_server_pid=$!
  export PULSE_SERVER="unix:$socket"
  local deadline=$((SECONDS + SOUND_SERVER_TIMEOUT_S))
  until pactl info >/dev/null 2>&1; do
    # An ended child not yet waited for still answers kill -0: read its state.
    local state
    state=$(awk '{print $3}' "/proc/$sound_server_pid/stat" 2>/dev/null || true)
    if [ -z "$state" ] || [ "$state" = Z ] || [ "$SECONDS" -ge "$deadline" ]; then
      kill "$sound_server_pid" 2>/dev/null || true
      wait "$sound_server_pid" 2>/dev/null || true
      sound_server_pid=""
      return 1
    fi
    sleep 0.1
  done
  pactl set-default-sink "$sound_server_sink" \
    && pactl set-default-source "$sound_server_sink.monitor"
}

sound_server_kill() {
  pipewire_kill
  if [ -n "$sound_server_pid" ]; then
    kill -KILL "$sound_server_pid" 2>/dev/null || true
    wait "$sound_server_pid" 2>/dev/null || true
    sound_server_pid=""
  fi
}

sound_server_restart() {
  sound_server_launch
}

sound_server_start_idle() {
  local work=$1 sink=$2
  command -v pactl >/dev/null || return 1
  if command -v pulseaudio >/dev/null; then
    sound_server_kind=pulseaudio
  elif pipewire_available; then
    sound_server_kind=pipewire
  else
    return 1
  fi
  sound_server_work=$work
  sound_server_sink=$sink
  : >"$work/pulse.log"
  if ! sound_server_launch; then
    sound_server_stop
    unset PULSE_SERVER
    return 1
  fi
}

sound_server_start() {
  local work=$1 sink=$2 tone=$3
  command -v paplay >/dev/null || return 1
  sound_server_start_idle "$work" "$sink" || return 1
  if ! "$tone" wav 10 "$work/tone.wav"; then
    sound_server_stop
    unset PULSE_SERVER
    return 1
  fi
  (
    child=""
    trap '[ -n "$child" ] && kill "$child" 2>/dev/null; exit 0' TERM
    while :; do
      # Fails at once while the server is away; tried again then. A short
      # latency makes the null sink start rendering (and so its monitor
      # deliver) soon after the player connects.
      paplay --latency-msec=100 --device="$sink" "$work/tone.wav" 2>>"$work/player.log" &
      child=$!
      wait "$child" || sleep 0.2
    done
  ) &
  sound_player_pid=$!
  return 0
}

sound_server_start_or_skip() {
  if ! sound_server_start "$@"; then
    say "SKIPPED: no private sound server can start here (neither PulseAudio's server nor PipeWire's pipewire, wireplumber and pipewire-pulse installed, or the one installed does not run); nothing to stop"
    cat "$1/pulse.log" "$1/pipewire.log" 2>/dev/null | tail -n 20 >&2 || true
    exit 77
  fi
}
