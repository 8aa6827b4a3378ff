#!/usr/bin/env bash
# Builds Vantorel and runs every test, in stages, stopping at the first
# failure:
#
#   set-up       installs whatever is missing (scripts/install-deps.sh)
#   normal       the default preset's build and every CTest test in it: the
#                core and offscreen widget tests first (seconds), then the
#                rest (end-to-end tests in real X and Wayland sessions, the
#                install tree, the Debian package with lintian and a second
#                build that must give the same bytes, the format check)
#   run command  scripts/run.sh itself, as a user runs it, in a private X
#                server with a window manager: it builds the app preset and
#                must show the main window; the build must print no compiler
#                warning, and the window is closed as a user closes it
#   asan         the same tests under AddressSanitizer + UndefinedBehaviorSanitizer
#   fuzzing      each libFuzzer target for FUZZ_SECONDS (20) seconds
#
# The last line is the summary, either
#   summary: N passed, 0 failed
# or
#   summary: FAILED in <stage> stage (<what failed>); not run: <stages>
# and the exit status is non-zero on failure.
set -eEuo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vantorel-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

stages=("set-up" "normal" "run command" "asan" "fuzzing")
stage=""
stage_start=$SECONDS
passed=0
skipped=0

fail() {
  trap - ERR
  local rest=() seen=0 s joined
  for s in "${stages[@]}"; do
    if ((seen)); then rest+=("$s"); fi
    if [[ $s == "$stage" ]]; then seen=1; fi
  done
  printf -v joined '%s, ' "${rest[@]}"
  joined=${joined%, }
  echo "summary: FAILED in $stage stage ($1); not run: ${joined:-none}"
  exit 1
}
# Anything that fails outside the checks below still ends in one summary line.
trap 'fail "line $LINENO of scripts/test.sh: $BASH_COMMAND exited with status $?"' ERR

begin() {
  stage=$1
  stage_start=$SECONDS
  echo "== $stage: $2"
}
done_stage() {
  echo "-- $stage stage passed in $((SECONDS - stage_start)) s"
}

build() { # <preset>
  cmake --preset "$1" >/dev/null || fail "cmake --preset $1 failed"
  cmake --build --preset "$1" --parallel "$jobs" || fail "build failed: cmake --build --preset $1"
}

# run_ctest <preset> <label> <ctest arguments...>: adds the tests run to
# `passed`, or fails naming the first failed tests.
run_ctest() {
  local preset=$1 label=$2 out="$tmp/ctest.log" rc=0
  shift 2
  ctest --preset "$preset" --parallel "$jobs" --no-tests=error "$@" 2>&1 | tee "$out" || rc=$?
  local total failed names
  total=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$out" | tail -n1)
  if ((rc != 0)); then
    failed=$(sed -n 's/.* \([0-9]*\) tests failed out of [0-9]*$/\1/p' "$out" | tail -n1)
    names=$(sed -n '/^The following tests FAILED:/,$ s/^[[:space:]]*[0-9]* - \([^ ]*\) .*/\1/p' "$out" |
      head -n3 | paste -sd, - | sed 's/,/, /g')
    if [[ -n $failed && -n $total ]]; then
      fail "ctest $label: $failed of $total failed: $names; the stage's later tests not run"
    fi
    fail "ctest $label exited with status $rc"
  fi
  [[ -n $total ]] || fail "ctest $label printed no result line"
  # A test that reports itself not applicable here (SKIP_RETURN_CODE)
  # counts as skipped, not as passed.
  local skips
  skips=$(sed -n '/^The following tests did not run:/,/^$/ s/.*(Skipped)$/&/p' "$out" | wc -l)
  passed=$((passed + total - skips))
  skipped=$((skipped + skips))
}

# Starts scripts/run.sh unchanged in a private X server (Xvfb, openbox) and
# waits for its main window. Runs in a subshell, which the session's exit
# trap tears down; on failure it writes the reason to $tmp/reason.
check_run_command() (
  trap - ERR
  reason() {
    echo "$1" >"$tmp/reason"
    exit 1
  }
  local tool
  for tool in Xvfb openbox xrdb xprop xdotool xwininfo wmctrl import convert; do
    command -v "$tool" >/dev/null || reason "$tool is not installed"
  done
  # shellcheck source=scripts/lib/x-session.sh
  source scripts/lib/x-session.sh
  x_session_workdir
  x_session_start "$work" 96
  # The X server above is the only display the program can find; no
  # platform is chosen for it.
  unset WAYLAND_DISPLAY XDG_SESSION_TYPE QT_QPA_PLATFORM
  local runlog=$work/run.log shots=build/app/screenshots
  local started=$SECONDS limit=1800 wid="" prog rc
  scripts/run.sh >"$runlog" 2>&1 &
  prog=$!
  pids+=("$prog")
  tail -n +1 -f --pid="$prog" "$runlog" &
  pids+=($!)
  while [[ -z $wid ]]; do
    if ! kill -0 "$prog" 2>/dev/null; then
      wait "$prog"
      rc=$?
      sleep 0.2
      reason "scripts/run.sh exited with status $rc before showing a window: $(tail -n1 "$runlog")"
    fi
    ((SECONDS - started < limit)) || reason "no window after ${limit} s"
    wid=$(xdotool search --onlyvisible --pid "$prog" --name '^Vantorel$' 2>/dev/null | head -n1)
    [[ -n $wid ]] || sleep 0.2
  done
  local shown=$((SECONDS - started))
  # Compiler warnings only warn in a user's build; here they fail.
  if grep -q -E ': warning: ' "$runlog"; then
    reason "the app build printed compiler warnings: $(grep -m1 -E ': warning: ' "$runlog" | cut -c1-200)"
  fi

  # Screenshot of the whole screen once the window has drawn its content
  # (more than the one or two colours of an empty frame).
  mkdir -p "$shots"
  local shot=$shots/run-command.png colours=0
  for _ in $(seq 50); do
    import -window root "$shot" 2>/dev/null &&
      colours=$(convert "$shot" -format %k info: 2>/dev/null || echo 0)
    ((colours > 2)) && break
    sleep 0.1
  done
  ((colours > 2)) || reason "the window $wid stayed blank (screenshot $shot)"
  local size
  size=$(xwininfo -id "$wid" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')

  # Closed as a user closes it: the window manager asks the program to close
  # its window (_NET_CLOSE_WINDOW, what openbox's close button and a task
  # bar's Close do). Not Alt+F4 sent with xdotool: on 2 cores under Debian
  # 13, openbox let most such first presses through to the program, within
  # seconds of the window's first showing, and closed on a second one (the
  # e2e tests press Alt+F4 later in a session).
  wmctrl -i -c "$wid"
  for _ in $(seq 100); do
    kill -0 "$prog" 2>/dev/null || break
    sleep 0.2
  done
  kill -0 "$prog" 2>/dev/null && reason "the program did not end within 20 s of the close"
  wait "$prog"
  rc=$?
  ((rc == 0)) || reason "the program exited with status $rc after the close"
  echo "ok   run command: scripts/run.sh showed \"Vantorel\" ($size) after ${shown} s and ended" \
    "with status 0 when the window manager closed it; screenshot $shot"
)

begin "set-up" "installing what is missing"
scripts/install-deps.sh run test package || fail "scripts/install-deps.sh run test package failed"
done_stage

begin "normal" "the default preset's build and tests"
build default
run_ctest default "-L 'core|offscreen'" -L 'core|offscreen'
run_ctest default "(end-to-end, install, package, format)" -LE 'core|offscreen'
done_stage

begin "run command" "scripts/run.sh in a private X server"
rm -f "$tmp/reason"
rc=0
check_run_command || rc=$?
((rc == 0)) || fail "$(cat "$tmp/reason" 2>/dev/null || echo "the private X session did not start")"
passed=$((passed + 1))
done_stage

begin "asan" "AddressSanitizer + UndefinedBehaviorSanitizer"
build asan
run_ctest asan "-L 'core|offscreen'" -L 'core|offscreen'
run_ctest asan "(end-to-end, install, package, format)" -LE 'core|offscreen'
done_stage

begin "fuzzing" "each libFuzzer target for ${FUZZ_SECONDS:-20} s"
[[ -x fuzz/run.sh ]] || fail "fuzz/run.sh is missing or not executable"
build fuzz
rc=0
fuzz/run.sh build/fuzz "${FUZZ_SECONDS:-20}" 2>&1 | tee "$tmp/fuzz.log" || rc=$?
if ((rc != 0)); then
  names=$(sed -n 's/^FAIL \([^ ]*\).*/\1/p' "$tmp/fuzz.log" | paste -sd, - | sed 's/,/, /g')
  fail "fuzz/run.sh exited with status $rc${names:+; failed: $names}"
fi
ok=$(grep -c '^ok ' "$tmp/fuzz.log" || true)
((ok > 0)) || fail "fuzz/run.sh reported no target"
passed=$((passed + ok))
done_stage

echo "all stages passed in $SECONDS s"
if ((skipped > 0)); then
  echo "summary: $passed passed, 0 failed, $skipped skipped"
else
  echo "summary: $passed passed, 0 failed"
fi
