#!/bin/sh
# expect_failure.sh TEXT COMMAND...: passes when COMMAND exits non-zero and says TEXT on stderr.
text="$1"
shift
err="$("$@" 2>&1 >/dev/null)"
status=$?
if [ "$status" -eq 0 ]; then
  echo "expected a failure, got exit status 0" >&2
  exit 1
fi
case "$err" in
  *"$text"*) exit 0 ;;
  *) echo "stderr lacks '$text': $err" >&2; exit 1 ;;
esac
