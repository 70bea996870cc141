# Sourced by private_sound_server.sh (bash): the PipeWire side of the private
# sound server, for a machine whose sound is PipeWire's (its packages leave
# PulseAudio's server out). Its three daemons (pipewire, wireplumber and
# pipewire-pulse) run with the caller's private runtime folder and XDG
# folders, so their sockets, configuration and state are the test's own and
# none of the user's daemons or devices is touched; programs reach them
# through ALSA's pipewire device and the pulse protocol.
#
#   pipewire_available
#     True when the three daemons are installed.
#   pipewire_launch <work folder> <sink name>
#     Starts the daemons (their output in <work folder>/pipewire.log), sets
#     pipewire_pids, exports PULSE_SERVER, makes a null sink named <sink
#     name> and its monitor the defaults. Fails (status 1) when they do not
#     answer within SOUND_SERVER_TIMEOUT_S; nothing is left running then.
#   pipewire_signal <signal>
#     Sends the signal to the three daemons (those still running).
#   pipewire_kill
#     Kills the daemons (SIGKILL) and waits until they have gone.
# Needs pipewire, wireplumber and pipewire-pulse (the Debian packages of
# those names) and pactl (pulseaudio-utils).

pipewire_pids=()

pipewire_available() {
  command -v pipewire >/dev/null && command -v wireplumber >/dev/null \
    && command -v pipewire-pulse >/dev/null
}

# The session manager finds no hardware and asks no message bus (without
# one, its sandbox permission store ends it): it manages the test's null sink
# and streams only.
pipewire_write_config() {
  local lua="$XDG_CONFIG_HOME/wireplumber"
  mkdir -p "$lua/main.lua.d" "$lua/bluetooth.lua.d"
  cat >"$lua/main.lua.d/51-no-devices.lua" <<'LUA'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
default_access.properties["enable-flatpak-portal"] = false
LUA
  echo 'bluez_monitor.enabled = false' >"$lua/bluetooth.lua.d/51-no-devices.lua"
}

pipewire_signal() {
  local pid
  for pid in "${pipewire_pids[@]}"; do kill "-$1" "$pid" 2>/dev/null || true; done
}

pipewire_kill() {
  local pid
  pipewire_signal CONT
  pipewire_signal KILL
  for pid in "${pipewire_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pipewire_pids=()
}

# True while every daemon runs (an ended child not yet waited for still
# answers kill -0: read its state).
pipewire_all_running() {
  local pid state
  for pid in "${pipewire_pids[@]}"; do
    state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null || true)
    [ -n "$state" ] && [ "$state" != Z ] || return 1
  done
}

# Runs the command until it succeeds; status 1 when a daemon ends or
# SOUND_SERVER_TIMEOUT_S passes first.
pipewire_until() {
  local deadline=$((SECONDS + SOUND_SERVER_TIMEOUT_S))
  until "$@" >/dev/null 2>&1; do
    pipewire_all_running && [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# Sets the default sink or source ($1) to $2; true once the session manager
# reports it (until its "default" metadata exists, the pulse server cannot
# keep a choice).
pipewire_set_default() {
  pactl "set-default-$1" "$2" && [ "$(pactl "get-default-$1")" = "$2" ]
}

pipewire_launch() {
  local work=$1 sink=$2 daemon
  pipewire_write_config
  mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
  # A killed daemon leaves its socket behind: the wait below is for the new
  # one.
  rm -f "$XDG_RUNTIME_DIR/pipewire-0"
  # The daemons reach no message bus of the caller's (nor the system's).
  for daemon in pipewire wireplumber pipewire-pulse; do
    DBUS_SYSTEM_BUS_ADDRESS="disabled:" PIPEWIRE_DEBUG=2 "$daemon" >>"$work/pipewire.log" 2>&1 &
    pipewire_pids+=($!)
    # The session manager and the pulse server connect to the first.
    [ "$daemon" != pipewire ] || pipewire_until test -S "$XDG_RUNTIME_DIR/pipewire-0" || break
  done
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
  if pipewire_until pactl info \
    && pactl load-module module-null-sink "sink_name=$sink" rate=44100 channels=2 >/dev/null \
    && pipewire_until pipewire_set_default sink "$sink" \
    && pipewire_until pipewire_set_default source "$sink.monitor"; then
    return 0
  fi
  pipewire_kill
  return 1
}
