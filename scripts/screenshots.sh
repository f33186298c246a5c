#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of every page and form under Xvfb, with the workstation connected
# to the virtual instrument: docs/screenshots/*.png (800x600 and 1280x900).
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-docs/screenshots}"
source scripts/virtual-instrument.sh vks4250-screenshots
for size in 800x600 1280x900; do
  xvfb-run -a -s "-screen 0 1600x1000x24" build/workstation/vks4250-screenshots "$out" "$size"
done
# A report's first page, as a reviewer sees the PDF.
if [ -f "$out/report.pdf" ]; then
  pdftoppm -r 80 -png -f 1 -l 1 -singlefile "$out/report.pdf" "$out/report"
  rm -f "$out/report.pdf"
fi
echo "pictures in $out"
