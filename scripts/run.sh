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
if [ -z "${DISPLAY:-}" ] && [ "$QT_QPA_PLATFORM" = xcb ]; then
  echo "No display set: starting Lumidesk on the virtual X display :99 (Xvfb)."
  if ! xdpyinfo -display :99 >/dev/null 2>&1; then
    Xvfb :99 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    sleep 1
  fi
  export DISPLAY=:99
fi
exec "$bin/Lumidesk" "$@"
