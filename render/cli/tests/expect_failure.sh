#!/bin/sh
# expect_failure.sh [--status N] TEXT COMMAND...: passes when COMMAND exits non-zero (or with
# exactly N) and says TEXT on stderr.
want=""
if [ "$1" = "--status" ]; then
  want="$2"
  shift 2
fi
text="$1"
shift
err="$("$@" 2>&1 >/dev/null)"
status=$?
if [ "$status" -eq 0 ]; then
  echo "expected a failure, got exit status 0" >&2
  exit 1
fi
if [ -n "$want" ] && [ "$status" -ne "$want" ]; then
  echo "expected exit status $want, got $status: $err" >&2
  exit 1
fi
case "$err" in
  *"$text"*) exit 0 ;;
  *) echo "stderr lacks '$text': $err" >&2; exit 1 ;;
esac
