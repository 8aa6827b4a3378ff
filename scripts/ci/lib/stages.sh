# shellcheck shell=bash
# The stages of a CI part (fresh-roots.sh, arm64.sh), run one after the
# other until one fails, timed, and the part's one closing line.
#
#   run_stage NAME COMMAND...
#       Runs COMMAND under a "==== NAME" heading, adds its time to times
#       and, when it fails, sets failed=NAME; returns its status.
#   stages_end LABEL
#       Prints the stage times, then "LABEL: all N stages passed", or
#       "LABEL: FAILED at ..." with the stages of the array stages after the
#       failed one as not run, and then returns 1.

times=()
failed=""

run_stage() {
  local name=$1 start status=0
  shift
  echo "==== $name"
  start=$(date +%s)
  "$@" || status=$?
  times+=("$name $(( $(date +%s) - start )) s$([[ $status -eq 0 ]] || echo ' FAILED')")
  [[ $status -eq 0 ]] || failed=$name
  return $status
}

# stages is the array of the script that sources this file.
# shellcheck disable=SC2154
stages_end() {
  local label=$1 s seen=0 skipped=()
  echo "==== stage times"
  printf '  %s\n' "${times[@]}"
  if [[ -n "$failed" ]]; then
    for s in "${stages[@]}"; do
      [[ $seen -eq 1 ]] && skipped+=("$s")
      [[ "$s" == "$failed" ]] && seen=1
    done
    echo "$label: FAILED at \"$failed\"${skipped:+; not run: $(IFS=,; echo "${skipped[*]}" | sed 's/,/, /g')}"
    return 1
  fi
  echo "$label: all ${#stages[@]} stages passed"
}
