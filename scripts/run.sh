#!/usr/bin/env bash
# Builds Lumidesk and starts it from its program folder (build/run/bin).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIDESK_TESTS=OFF -DLUMIDESK_BENCH=OFF
cmake --build build/run -j "$(nproc)"
bin=build/run/bin
# The OCR engine's stand-ins (Reader.exe, ocrassist.dll) are built into the build tree's Program Files.
export LUMIDESK_PROGRAM_FILES=${LUMIDESK_PROGRAM_FILES:-$PWD/build/run/programfiles}

if ! ls /dev/video* >/dev/null 2>&1 && [ -z "${LUMIDESK_SYNTHETIC_CAMERA:-}" ]; then
  echo "No camera attached: using the synthetic camera."
  export LUMIDESK_SYNTHETIC_CAMERA=1
fi

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-xcb}
if [ -n "${DISPLAY:-}" ] || [ "$QT_QPA_PLATFORM" != xcb ]; then
  exec "$bin/Lumidesk" "$@"
fi

# No display: a virtual X display of our own, on the first free number from
# :99, which goes when Lumidesk ends, however it ends.
xvfb=
lumi=
work=$(mktemp -d)
stop_xvfb() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    xvfb=
  fi
}
trap 'stop_xvfb; rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

display=
for n in $(seq 99 149); do
  # A lock or socket, even a stale one, may be another user's server.
  if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then continue; fi
  : >"$work/ready"
  # Its own session: a Ctrl+C meant for Lumidesk does not end the server under it.
  setsid Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -displayfd 3 3>"$work/ready" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    if grep -q "^$n$" "$work/ready"; then display=:$n; break; fi
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$display" ] && break
  stop_xvfb
  # Another server took the number first: try the next one; any other failure is the user's to see.
  grep -q "already running\|already active" "$work/xvfb.log" && continue
  echo "The virtual X display (Xvfb :$n) did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
done
if [ -z "$display" ]; then
  echo "No free virtual X display between :99 and :149." >&2
  exit 1
fi
echo "No display set: started the virtual X display $display (Xvfb) for Lumidesk; it ends with Lumidesk."
export DISPLAY=$display

# Lumidesk runs as a child, so the server can be ended after it. An ending
# signal sent to this script goes on to Lumidesk, which ends in order.
forward() { interrupted=1; kill -"$1" "$lumi" 2>/dev/null || true; }
trap 'forward INT' INT
trap 'forward TERM' TERM
trap 'forward HUP' HUP
"$bin/Lumidesk" "$@" &
lumi=$!
while :; do
  interrupted=
  status=0
  wait "$lumi" || status=$?
  [ -n "$interrupted" ] || break
done
exit "$status"
