#!/bin/sh
# Runs a test in a PID namespace of its own, so the OVUpdater.exe copies that
# ending Lumidesk kills are only the ones this test started, never those of
# other test runs of the same user on the machine. sh is the namespace's first
# process: it reaps orphans, and its end (ctest's time-out) ends them all.
# Where namespaces are not allowed (a container without the right), the test
# runs as it is, and says so.
if unshare --pid --fork --mount-proc --kill-child true 2>/dev/null; then
  exec unshare --pid --fork --mount-proc --kill-child sh -c '"$@"; exit $?' sh "$@"
fi
echo "own-pids.sh: no PID namespace allowed here: running without one" >&2
exec "$@"
