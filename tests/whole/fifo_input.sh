# Sourced by the whole-program test and benchmark (bash): capture input
# without a sound server, an ALSA configuration whose default device reads
# raw frames from a FIFO that the stereo tone maker feeds at real time.
#
#   fifo_input_start <work folder> <stereo_tone binary>
#     Makes <work folder>/input.fifo and <work folder>/alsa.conf (the ALSA
#     configuration, for ALSA_CONFIG_PATH; nothing else is defined in it: no
#     hints, no cards' controls, no sound server) and starts the feeder; sets
#     fifo_alsa_conf to the configuration's path and fifo_feeder_pid to the
#     feeder's process. The caller stops the feeder.

fifo_alsa_conf=""
fifo_feeder_pid=""

fifo_input_start() {
  local work=$1 tone=$2
  mkfifo "$work/input.fifo"
  fifo_alsa_conf="$work/alsa.conf"
  cat >"$fifo_alsa_conf" <<EOF
# The default capture device reads raw frames from the FIFO; the FIFO's
# writer paces them.
pcm.!default {
  type file
  slave.pcm {
    type null
  }
  file "/dev/null"
  infile "$work/input.fifo"
  format "raw"
}
EOF
  "$tone" fifo "$work/input.fifo" &
  fifo_feeder_pid=$!
}
