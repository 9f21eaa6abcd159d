#!/usr/bin/env bash
# Makes the fuzz targets' seed corpora and fixed documents in WORK_DIR:
#   fixtures/sample.{txt,pdf,docx,png,jpg}   the documents some targets work on
#   corpus/<target>/                          the seeds of each target
# from the same generators as the tests' fixtures. Deterministic; existing
# corpus files (inputs a fuzzing run added) are kept.
set -euo pipefail
WORK=${1:?usage: make_corpus.sh WORK_DIR}
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PY=/usr/bin/python3
TOOLS="$ROOT/tools"
mkdir -p "$WORK/fixtures" "$WORK/corpus"
F="$WORK/fixtures"

printf 'Alice Smith met Bob Jones of Acme Corp.\nWrite to alice.smith@example.com today.\nHer SSN 078-05-1120 is on file.\n' > "$F/sample.txt"
for kind in pdf docx png jpg; do
  [ -s "$F/sample.$kind" ] || "$PY" "$TOOLS/make_mcp_documents.py" "$kind" "$F/sample.$kind"
done
[ -s "$F/extras.pdf" ] || "$PY" "$TOOLS/make_mcp_documents.py" pdf-extras "$F/extras.pdf"
[ -s "$F/rich.docx" ] || "$PY" "$TOOLS/make_docx_fixtures.py" sample "$F/rich.docx"
if [ ! -d "$F/pdf" ]; then
  "$PY" "$TOOLS/make_pdf_fixtures.py" "$F/pdf.part" >/dev/null
  mv "$F/pdf.part" "$F/pdf"
fi

"$PY" "$ROOT/fuzz/make_seeds.py" "$WORK" "$ROOT"
