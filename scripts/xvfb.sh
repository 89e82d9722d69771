# Sourced by the test scripts: unless $DISPLAY is already set, starts a virtual X server
# in the demo's own mode (800 x 600 at 16 bits), exports DISPLAY and stops it on exit.
if [ -z "${DISPLAY:-}" ]; then
  _vd_display=""
  for _vd_n in $(seq 91 160); do
    if [ ! -e "/tmp/.X$_vd_n-lock" ] && [ ! -e "/tmp/.X11-unix/X$_vd_n" ]; then
      _vd_display=":$_vd_n"
      break
    fi
  done
  Xvfb "$_vd_display" -screen 0 800x600x16 -nolisten tcp >/dev/null 2>&1 &
  _vd_xvfb_pid=$!
  trap 'kill $_vd_xvfb_pid 2>/dev/null || true' EXIT
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${_vd_display#:}" ] && break
    sleep 0.1
  done
  export DISPLAY="$_vd_display"
fi
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
