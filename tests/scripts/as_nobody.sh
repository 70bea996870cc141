# shellcheck shell=bash
# Sourced by the tests that run commands as an unprivileged user (bash).
#
#   as_nobody_ready <home>
#     Succeeds where this process is root and can run commands as the user
#     nobody through setpriv, and sets user_id and user_group to nobody's;
#     <home> is the HOME those commands get. Where it fails, nobody_why says
#     why.
#   as_nobody <command> [<argument>...]
#     Runs the command as nobody, without supplementary groups, with that
#     HOME.
#   unused_id
#     Prints a number from 4242 on that is neither a user's nor a group's
#     here: a stand-in for a user without an account (a colleague, the owner
#     of a copied tree).
#   as_nobody_test_start <what the test tries>
#     For a test of the stand-in tree (stand_in_tree.sh) that needs nobody:
#     stand_in_test_start, then nobody's HOME, `home`, in the test's folder;
#     where commands cannot run as nobody, says that the test is skipped and
#     why, and ends it with status 77.
as_nobody_ready() {
  nobody_home=$1
  nobody_why=""
  if [ "$(id -u)" -ne 0 ]; then
    nobody_why="running as another user needs root"
  elif ! user_id=$(id -u nobody 2>/dev/null) || ! user_group=$(id -g nobody 2>/dev/null); then
    nobody_why="this machine has no user nobody"
  elif ! nobody_why=$(as_nobody true 2>&1); then
    nobody_why="cannot run as nobody: $nobody_why"
  fi
  [ -z "$nobody_why" ]
}

as_nobody() {
  setpriv --reuid="$user_id" --regid="$user_group" --clear-groups env HOME="$nobody_home" "$@"
}

as_nobody_test_start() {
  stand_in_test_start
  home="$work/home"
  if ! as_nobody_ready "$home"; then
    say "SKIPPED: $1: $nobody_why"
    exit 77
  fi
}

unused_id() {
  local id=4242
  while getent passwd "$id" >/dev/null || getent group "$id" >/dev/null; do
    id=$((id + 1))
  done
  echo "$id"
}
