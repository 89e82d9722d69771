# Sourced by the test scripts: unless $DISPLAY is already set, starts a virtual X server
# in the demo's own mode (800 x 600 at 16 bits), exports DISPLAY and stops it on exit.
# VD_XVFB_SCREEN=WxHxD asks for another screen (e.g. 1920x1080x16), VD_XVFB_WM=openbox
# runs Debian's openbox on it as the window manager (its own settings, none of the user's),
# started once it manages the screen.
#
# The server chooses a free display number itself and writes it once it accepts
# connections (-displayfd), so runs side by side never share a display. The start is
# checked: the number must come, the server must answer and show the expected screen,
# within a deadline generous enough for a loaded machine; otherwise its log is printed and
# the sourcing fails.
_vd_xvfb_start() {
  local dir=$1 limit=${VD_XVFB_DEADLINE:-60} start=$SECONDS display="" info=""
  local screen=${VD_XVFB_SCREEN:-800x600x16}
  local size=${screen%x*} depth=${screen##*x}
  # -noreset: no server reset between the test programs' connections; -br: a black root,
  # so that a test can tell a drawn frame from an empty screen.
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset -br 3>"$dir/display" \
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
  if ! grep -q "dimensions: *${size} pixels" <<<"$info" ||
    ! grep -q "depth of root window: *${depth} planes" <<<"$info"; then
    echo "xvfb: display :$display is not $size at $depth bits:" >&2
    grep -E 'dimensions|depth of root' <<<"$info" >&2
    return 1
  fi
  export DISPLAY=":$display"
  [ -z "${VD_XVFB_WM:-}" ] || _vd_wm_start "$dir" "$limit" "$start"
}

# The window manager, once it has announced itself on the root window.
_vd_wm_start() {
  local dir=$1 limit=$2 start=$3
  [ "$VD_XVFB_WM" = openbox ] || { echo "xvfb: unknown window manager $VD_XVFB_WM" >&2; return 1; }
  mkdir -p "$dir/config" "$dir/cache"
  XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache" openbox >"$dir/wm.log" 2>&1 &
  _vd_wm_pid=$!
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    if ! kill -0 "$_vd_wm_pid" 2>/dev/null || ((SECONDS - start >= limit)); then
      echo "xvfb: openbox did not start managing the screen; its log:" >&2
      cat "$dir/wm.log" >&2
      return 1
    fi
    sleep 0.1
  done
}

_vd_xvfb_stop() {
  if [ -n "${_vd_wm_pid:-}" ]; then
    kill "$_vd_wm_pid" 2>/dev/null || true
    wait "$_vd_wm_pid" 2>/dev/null || true
    _vd_wm_pid=""
  fi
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
