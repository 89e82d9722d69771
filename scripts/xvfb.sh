# Sourced by the test scripts: unless $DISPLAY is already set, starts a virtual X server
# in the demo's own mode (800 x 600 at 16 bits), exports DISPLAY and stops it on exit.
#
# The server chooses a free display number itself and writes it once it accepts
# connections (-displayfd), so runs side by side never share a display. The start is
# checked: the number must come, the server must answer and show the expected screen,
# within a deadline generous enough for a loaded machine; otherwise its log is printed and
# the sourcing fails.
_vd_xvfb_start() {
  local dir=$1 limit=${VD_XVFB_DEADLINE:-60} start=$SECONDS display="" info=""
  # -noreset: no server reset between the test programs' connections; -br: a black root,
  # so that a test can tell a drawn frame from an empty screen.
  Xvfb -displayfd 3 -screen 0 800x600x16 -nolisten tcp -noreset -br 3>"$dir/display" \
    >"$dir/log" 2>&1 &
  _vd_xvfb_pid=$!
  while :; do
    display=$(head -n 1 "$dir/display" 2>/dev/null || true)
    if [[ "$display" =~ ^[0-9]+$ ]] && info=$(xdpyinfo -display ":$display" 2>&1); then
      break
    fi
    if ! kill -0 "$_vd_xvfb_pid" 2>/dev/null; then
      echo "xvfb: the X server ended at start; its log:" >&2
      cat "$dir/log" >&2
      return 1
    fi
    if ((SECONDS - start >= limit)); then
      echo "xvfb: no X server answering after ${limit} s (display number: '${display}');" \
        "its log:" >&2
      cat "$dir/log" >&2
      [ -z "$info" ] || echo "xdpyinfo: $info" >&2
      return 1
    fi
    sleep 0.1
  done
  if ! grep -q 'dimensions: *800x600 pixels' <<<"$info" ||
    ! grep -q 'depth of root window: *16 planes' <<<"$info"; then
    echo "xvfb: display :$display is not 800x600 at 16 bits:" >&2
    grep -E 'dimensions|depth of root' <<<"$info" >&2
    return 1
  fi
  export DISPLAY=":$display"
}

_vd_xvfb_stop() {
  if [ -n "${_vd_xvfb_pid:-}" ]; then
    kill "$_vd_xvfb_pid" 2>/dev/null || true
    wait "$_vd_xvfb_pid" 2>/dev/null || true
    _vd_xvfb_pid=""
  fi
  rm -rf "${_vd_xvfb_dir:-}"
}

# Runs the stop before whatever the caller already runs on exit.
_vd_xvfb_trap() {
  local previous
  previous=$(trap -p EXIT)
  eval "set -- $previous"
  # shellcheck disable=SC2064 # the caller's command is taken as it is now
  trap "_vd_xvfb_stop; ${3:-}" EXIT
}

if [ -z "${DISPLAY:-}" ]; then
  _vd_xvfb_dir=$(mktemp -d "${TMPDIR:-/tmp}/vd_xvfb.XXXXXX")
  _vd_xvfb_pid=""
  _vd_xvfb_trap
  if ! _vd_xvfb_start "$_vd_xvfb_dir"; then
    _vd_xvfb_stop
    return 1 2>/dev/null || exit 1
  fi
fi
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
