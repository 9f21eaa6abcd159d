# The Noto faces of the OCR sweeps (bench/ocr_gap_sweep.py and the new
# picture sets of bench/ocr_vs_tesseract.py), beside the DejaVu and
# Liberation faces every machine gets: about 13 MB that no build or test
# needs, so installed only when NUVREL_BENCH_FONTS=1 (`make bench-fonts`).
if [ "${NUVREL_BENCH_FONTS:-0}" = 1 ]; then
  apt_install fonts-noto-core fonts-noto-mono
fi
