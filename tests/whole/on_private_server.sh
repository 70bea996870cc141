# Sourced by the whole-program tests that run kestrune on the test's private
# sound server (bash), once they have set exe to the kestrune binary:
# sources the helpers (private_sound_server.sh, virtual_display.sh,
# kestrune_window.sh), makes the work folder $work (kestrune_cleanup ends
# everything and removes it at exit), builds the helper programs, isolates
# the environment, and starts the server with its tone on the sink SINK and
# then the virtual display. Where no private server can start, the test ends
# here with status 77 (skipped), saying why.
#
#   lists_with_server_running <ms>
#     Starts kestrune with the server answering, waits <ms> and for moving
#     traces, fails unless both lists show a name, keeps that picture as
#     $work/server_lists.ppm (what the lists show once the server answers)
#     and closes the window.

readonly SINK=kestrune_test

on_private_server_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=private_sound_server.sh
. "$on_private_server_dir/private_sound_server.sh"
# shellcheck source=virtual_display.sh
. "$on_private_server_dir/virtual_display.sh"
# shellcheck source=kestrune_window.sh
. "$on_private_server_dir/kestrune_window.sh"
work=$(mktemp -d)
trap kestrune_cleanup EXIT

[ -x "$exe" ] || fail "no executable at '$exe'"

build_helpers
isolate_environment
sound_server_start_or_skip "$work" "$SINK" "$work/stereo_tone"
virtual_display_start "$work"

lists_with_server_running() {
  kestrune_start "$exe"
  kestrune_find_window
  wait_for_traces "$1"
  lists_show_names "$work/b.ppm" \
    || fail "with the server running from the start, the lists are empty (device list $device_marks marks, line list $line_marks marks)"
  cp "$work/b.ppm" "$work/server_lists.ppm"
  kestrune_close
  say "with the server running from the start: both lists show a name (device list $device_marks marks, line list $line_marks marks)"
}
