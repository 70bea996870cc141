# Sourced by the whole-program tests that run kestrune on the test's private
# PulseAudio server (bash), once they have set exe to the kestrune binary:
# sources the helpers (private_sound_server.sh, virtual_display.sh,
# kestrune_window.sh), makes the work folder $work (kestrune_cleanup ends
# everything and removes it at exit), builds the helper programs, isolates
# the environment, and starts the server with its tone on the sink SINK and
# then the virtual display. Where no private server can start, the test ends
# here with status 77 (skipped), saying why.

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
