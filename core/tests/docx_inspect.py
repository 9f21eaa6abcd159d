#!/usr/bin/python3
"""Reads a Word document with python-docx and zipfile, independently of the
code under test, and prints what the tests compare as JSON: the package's
entries with their compression method, the texts of the body paragraphs,
table cells, headers and footers, and the core properties."""

import json
import sys
import zipfile

import docx


def main(path):
    with zipfile.ZipFile(path) as package:
        if package.testzip() is not None:
            sys.exit("corrupt entry in " + path)
        entries = [{"name": info.filename, "method": info.compress_type} for info in package.infolist()]
    document = docx.Document(path)
    section = document.sections[0]
    props = document.core_properties
    print(json.dumps({
        "entries": entries,
        "paragraphs": [p.text for p in document.paragraphs],
        "cells": [cell.text for table in document.tables for row in table.rows for cell in row.cells],
        "headers": [p.text for p in section.header.paragraphs],
        "footers": [p.text for p in section.footer.paragraphs],
        "core": {
            "title": props.title, "subject": props.subject, "author": props.author,
            "keywords": props.keywords, "comments": props.comments,
            "last_modified_by": props.last_modified_by, "category": props.category,
            "created": props.created.isoformat() if props.created else "",
            "revision": props.revision,
        },
    }, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv[1])
