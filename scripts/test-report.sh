# Functions of the test command for running a tier and reporting it (sourced, not run):
# every skipped test is shown with its reason, and each tier ends with one line "ran,
# passed, skipped", which is also appended to $ZEKLOR_TEST_SUMMARY when that names a file
# (scripts/test.sh prints them all at its end).

# Reads a JUnit file of CTest (--output-junit) or an XML report of GoogleTest
# (--gtest_output=xml) and prints, per skipped test, "  skipped NAME: REASON", then one line
# "ran=N passed=N failed=N skipped=N".
summarize_test_xml() {
  awk '
    function decode(s) {
      gsub(/&#x0A;|&#10;/, "\n", s); gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s)
      gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s); gsub(/&amp;/, "\\&", s)
      return s
    }
    function attr(line, key,   m) {
      if (match(line, " " key "=\"[^\"]*\"")) {
        m = substr(line, RSTART + length(key) + 3, RLENGTH - length(key) - 4)
        return decode(m)
      }
      return ""
    }
    function finish() {
      if (name == "") return
      ran++
      if (failed) nfailed++
      else if (skipped) {
        nskipped++
        if (reason == "") reason = last
        printf "  skipped %s: %s\n", name, reason
      } else passed++
      name = ""
    }
    /<testcase / {
      finish()
      name = attr($0, "name"); suite = attr($0, "classname")
      # GoogleTest names a test by suite and name; CTest gives the whole name in both.
      if (suite != "" && suite != name) name = suite "." name
      failed = attr($0, "status") == "fail"
      skipped = attr($0, "status") == "notrun" || attr($0, "result") == "skipped"
      reason = ""; last = ""; after_skip = 0; in_out = 0
    }
    /<failure/ { failed = 1 }
    /<skipped message="/ {
      m = attr($0, "message")
      # GoogleTest: "FILE:LINE\nREASON"; CTest: a fixed word, the reason is in the output.
      if (index(m, "\n") > 0) reason = substr(m, index(m, "\n") + 1)
      gsub(/\n/, " ", reason)
    }
    /<system-out>/ { in_out = 1 }
    in_out {
      line = $0; sub(/.*<system-out>/, "", line); sub(/<\/system-out>.*/, "", line)
      line = decode(line)
      if (after_skip && reason == "" && line != "") reason = line
      after_skip = line ~ /: Skipped$/
      if (line != "" && line !~ /^\[/) last = line
    }
    /<\/system-out>/ { in_out = 0 }
    END {
      finish()
      printf "ran=%d passed=%d failed=%d skipped=%d\n", ran, passed, nfailed, nskipped
    }' "$1"
}

# Prints the skips of XML file $2 and the summary line of tier $1; appends the line to
# $ZEKLOR_TEST_SUMMARY.
report_tier() {
  local tier=$1 xml=$2 counts line
  counts=$(summarize_test_xml "$xml")
  grep -v '^ran=' <<<"$counts" || true
  line=$(awk -v t="$tier" '/^ran=/ {
      split($0, f, /[ =]/)
      # Ran: the tests that came to a verdict; a skipped one did not.
      printf "%s: %d ran, %d passed, %d skipped", t, f[2] - f[8], f[4], f[8]
      if (f[6] > 0) printf ", %d FAILED", f[6]
    }' <<<"$counts")
  echo "$line"
  [ -z "${ZEKLOR_TEST_SUMMARY:-}" ] || echo "$line" >>"$ZEKLOR_TEST_SUMMARY"
}

# Runs CTest in build directory $2 as tier $1 (further arguments go to ctest) and reports
# it; fails when a test failed.
run_ctest_tier() {
  local tier=$1 dir=$2 status=0
  shift 2
  (cd "$dir" && ctest --output-on-failure --output-junit ctest-report.xml "$@") || status=$?
  report_tier "$tier" "$dir/ctest-report.xml"
  return "$status"
}
