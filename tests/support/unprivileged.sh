#!/bin/sh
# Runs a test program as an unprivileged user: started as root (as CI is), it
# runs as a throwaway user id, because root reads and writes every file and so
# passes by the checks of files it may not read or write. The program is copied
# to a fresh folder of that user's, which is also its HOME and TMPDIR, so a
# build tree that user cannot reach stands in no one's way.
# Usage: unprivileged.sh PROGRAM [ARGS...]
set -eu
if [ "$(id -u)" != 0 ]; then
  exec "$@"
fi
uid=${LUMIDESK_TEST_UID:-47260}
home=$(mktemp -d /tmp/lumidesk-unprivileged.XXXXXX)
trap 'rm -rf "$home"' EXIT
cp "$1" "$home/"
program=$home/$(basename "$1")
shift
mkdir -m 0700 "$home/run"
# Sanitizer reports are written where that user may write and handed back to
# the folder the run asked for; suppression files are read from copies.
reports=
for var in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS TSAN_OPTIONS; do
  eval "value=\${$var:-}"
  log=$(printf '%s\n' "$value" | sed -n 's/^\(.*:\)\{0,1\}log_path=\([^:]*\).*/\2/p')
  supp=$(printf '%s\n' "$value" | sed -n 's/^\(.*:\)\{0,1\}suppressions=\([^:]*\).*/\2/p')
  if [ -n "$log" ]; then
    reports=$(dirname "$log")
    value="$value:log_path=$home/report"
  fi
  if [ -n "$supp" ]; then
    cp "$supp" "$home/$var.supp"
    value="$value:suppressions=$home/$var.supp"
  fi
  [ -z "$value" ] || export "$var=$value"
done
chown -R "$uid:$uid" "$home"
echo "unprivileged.sh: running as uid $uid" >&2
rc=0
HOME=$home TMPDIR=$home XDG_RUNTIME_DIR=$home/run \
  setpriv --reuid="$uid" --regid="$uid" --clear-groups "$program" "$@" || rc=$?
if [ -n "$reports" ]; then
  for report in "$home"/report.*; do
    if [ -e "$report" ]; then cp "$report" "$reports/"; fi
  done
fi
exit $rc
