# A private X server with a window manager, for the scripts that show real
# windows outside the end-to-end harness (benchmarks, tests that need a real
# window manager's answer). Source it, then:
#
#     x_session_workdir           # $work: a private folder, and an exit trap
#     x_session_start "$work" 96  # Xvfb on a free display, Xft.dpi, openbox
#
# Everything started is appended to the array `pids`; the exit trap ends it
# all and removes $work.

x_session_workdir() {
  work=$(mktemp -d /tmp/vantorel-x-XXXXXX)
  chmod 700 "$work"
  pids=()
  trap x_session_cleanup EXIT
}

x_session_cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

# x_session_start <work> <dpi>: exports DISPLAY once the server answers and
# the window manager manages the screen; exits 1 when either does not start.
x_session_start() {
  local dir=$1 dpi=$2 fd
  exec {fd}>"$dir/display"
  Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$dir/xvfb.log" 2>&1 &
  pids+=($!)
  exec {fd}>&-
  for _ in $(seq 200); do [[ -s $dir/display ]] && break; sleep 0.05; done
  [[ -s $dir/display ]] || { echo "Xvfb did not start: $(cat "$dir/xvfb.log")" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$dir/display")"
  # Qt takes its dots per inch from Xft.dpi, not from the X server.
  echo "Xft.dpi: $dpi" | xrdb -merge -nocpp
  HOME=$dir XDG_CONFIG_HOME=$dir/config openbox --sm-disable >"$dir/openbox.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    sleep 0.05
  done
  echo "openbox did not start: $(cat "$dir/openbox.log")" >&2
  exit 1
}
