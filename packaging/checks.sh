# The counting of the package's checks, sourced by check-deb.sh and test-installed.sh once
# they have their scratch folder $tmp: check NAME COMMAND... runs the command with its output
# in $tmp/out, prints "ok" or "FAILED" and the name, with the output under a failure, and
# counts it in $passed or $failed.
passed=0 failed=0
check() {
  local name=$1
  shift
  if "$@" > "$tmp/out" 2>&1; then
    passed=$((passed + 1))
    echo "ok      $name"
  else
    failed=$((failed + 1))
    echo "FAILED  $name"
    sed 's/^/        /' "$tmp/out"
  fi
}
