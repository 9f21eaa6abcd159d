#!/usr/bin/python3
"""Writes the fuzz targets' seed corpora into WORK/corpus/<target>/.

usage: make_seeds.py WORK ROOT

WORK/fixtures must already hold the documents make_corpus.sh makes. Seeds
are small and deterministic; each is named after what it holds.
"""
import io
import json
import os
import shutil
import struct
import sys
import zipfile

from PIL import Image


def seeds(work, target, items):
    folder = os.path.join(work, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in items:
        if isinstance(data, str):
            data = data.encode("utf-8")
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def rpc(method, params=None, id_=1):
    message = {"jsonrpc": "2.0", "id": id_, "method": method}
    if params is not None:
        message["params"] = params
    return json.dumps(message)


def mcp_lines(fixtures):
    sample = os.path.join(fixtures, "sample.txt")
    return [
        ("initialize", rpc("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                                          "clientInfo": {"name": "fuzz", "version": "1"}})),
        ("tools_list", rpc("tools/list", id_="a")),
        ("ping", rpc("ping", {})),
        ("prompts_list", rpc("prompts/list")),
        ("resources_list", rpc("resources/list")),
        ("notification", json.dumps({"jsonrpc": "2.0", "method": "notifications/initialized"})),
        ("call_detect", rpc("tools/call", {"name": "detect_pii", "arguments": {"path": sample}})),
        ("call_redact", rpc("tools/call", {"name": "redact_document",
                                           "arguments": {"path": sample, "categories": ["name", "email"],
                                                         "threshold": 0.5, "output_path": "/nonexistent/x.txt"}})),
        ("call_unknown_tool", rpc("tools/call", {"name": "nope", "arguments": {}})),
        ("call_bad_category", rpc("tools/call", {"name": "detect_pii",
                                                 "arguments": {"path": sample, "categories": ["nope", 3]}})),
        ("unknown_method", rpc("nope/nope", id_=None) .replace("null", "7.5")),
        ("batch", "[" + rpc("ping") + "]"),
        ("not_json", "{\"jsonrpc\": \"2.0\", \"id\": 1, \"method\": "),
        ("nested", "[" * 200 + "]" * 200),
        ("white_space", " \t\u00a0\u2028"),
        ("unicode", rpc("tools/call", {"name": "detect_pii", "arguments": {"path": "/tmp/\u00e9\u0000x"}})),
    ]


def tool_arguments():
    items = []
    for tool in range(2):
        for doc in range(5):
            args = {"categories": ["name", "email", "gov_id"], "threshold": 0.1}
            if tool == 1:
                args["output_path"] = "copy (redacted)"
            items.append((f"tool{tool}_doc{doc}", bytes([tool, doc]) + json.dumps(args).encode()))
    items.append(("no_categories", bytes([0, 0]) + b'{"threshold": -1e40}'))
    items.append(("bad_types", bytes([1, 1]) + b'{"categories": "name", "threshold": "x", "output_path": 5}'))
    return items


def small_pngs():
    items = []
    for mode in ("1", "L", "LA", "P", "RGB", "RGBA", "I;16"):
        image = Image.new(mode if mode != "I;16" else "I", (9, 7))
        for x in range(9):
            image.putpixel((x, x % 7), 1 if mode == "1" else (200 if mode in ("L", "P", "I;16") else
                                                              ((200, 10) if mode == "LA" else
                                                               (200, 10, 30) if mode == "RGB" else (200, 10, 30, 128))))
        if mode == "I;16":
            image = image.convert("I;16")
        out = io.BytesIO()
        image.save(out, format="PNG")
        items.append((f"png_{mode.replace(';', '_')}", out.getvalue()))
    out = io.BytesIO()
    Image.new("RGB", (16, 16), "white").save(out, format="PNG", interlace=1)
    items.append(("png_interlaced", out.getvalue()))
    return items


def small_jpegs():
    items = []
    for mode, kw in (("L", {}), ("RGB", {}), ("RGB", {"progressive": True}), ("CMYK", {}),
                     ("RGB", {"subsampling": 0}), ("RGB", {"subsampling": 2, "quality": 20})):
        out = io.BytesIO()
        Image.new(mode, (17, 11), "white" if mode != "CMYK" else (0, 0, 0, 0)).save(out, format="JPEG", **kw)
        tag = "_".join(f"{k}{v}" for k, v in kw.items())
        items.append((f"jpg_{mode}_{tag}".rstrip("_"), out.getvalue()))
    return items


def docx_parts(fixtures):
    items = []
    for doc in ("sample.docx", "rich.docx"):
        with zipfile.ZipFile(os.path.join(fixtures, doc)) as z:
            for name in z.namelist():
                if name.endswith(".xml") or name.endswith(".rels"):
                    data = z.read(name)
                    if len(data) <= 16384:
                        items.append((doc.split(".")[0] + "_" + name.replace("/", "_"), data))
    return items


def tokenizer_files(root):
    word_piece = {"type": "WordPiece", "unk_token": "[UNK]", "continuing_subword_prefix": "##",
                  "vocab": {"[UNK]": 0, "[CLS]": 1, "[SEP]": 2, "alice": 3, "smith": 4, "##s": 5, "a": 6}}
    bert = {"version": "1.0", "model": word_piece,
            "normalizer": {"type": "BertNormalizer", "lowercase": True, "strip_accents": None,
                           "clean_text": True, "handle_chinese_chars": True},
            "pre_tokenizer": {"type": "BertPreTokenizer"},
            "post_processor": {"type": "TemplateProcessing",
                               "single": [{"SpecialToken": {"id": "[CLS]", "type_id": 0}},
                                          {"Sequence": {"id": "A", "type_id": 0}},
                                          {"SpecialToken": {"id": "[SEP]", "type_id": 0}}],
                               "pair": [], "special_tokens": {"[CLS]": {"id": "[CLS]", "ids": [1], "tokens": ["[CLS]"]},
                                                              "[SEP]": {"id": "[SEP]", "ids": [2], "tokens": ["[SEP]"]}}},
            "added_tokens": [{"id": 1, "content": "[CLS]", "single_word": False, "lstrip": False, "rstrip": False,
                              "normalized": False, "special": True}]}
    unigram = {"version": "1.0",
               "model": {"type": "Unigram", "unk_id": 0, "byte_fallback": False,
                         "vocab": [["<unk>", 0.0], ["\u2581", -2.0], ["\u2581Alice", -3.0], ["a", -4.0], ["l", -4.5]]},
               "normalizer": {"type": "Sequence", "normalizers": [{"type": "Replace", "pattern": {"String": " "},
                                                                   "content": "\u2581"}, {"type": "NFKC"}]},
               "pre_tokenizer": {"type": "Metaspace", "replacement": "\u2581", "prepend_scheme": "always",
                                 "split": True}}
    bpe = {"version": "1.0",
           "model": {"type": "BPE", "vocab": {"a": 0, "b": 1, "ab": 2, "<unk>": 3}, "merges": ["a b"],
                     "unk_token": "<unk>", "dropout": None, "fuse_unk": False, "byte_fallback": False},
           "pre_tokenizer": {"type": "ByteLevel", "add_prefix_space": False, "trim_offsets": True,
                             "use_regex": True},
           "decoder": {"type": "ByteLevel"}}
    items = [("wordpiece_bert", json.dumps(bert)), ("unigram_metaspace", json.dumps(unigram)),
             ("bpe_bytelevel", json.dumps(bpe))]
    small = os.path.join(root, "spike", "tokenizers", "bpe-affixes", "tokenizer.json")
    if os.path.exists(small):
        items.append(("bpe_affixes", read(small)))
    return items


def settings_texts():
    return [
        ("full", '{\n  "dpi": 300.0,\n  "audit": true,\n  "terms": [\n    "Acme",\n    "Bob"\n  ],\n'
                 '  "analytics": false,\n  "checkUpdates": true\n}'),
        ("nulls", '{"dpi": null, "audit": null, "terms": null, "analytics": null, "checkUpdates": null}'),
        ("empty", "{}"),
        ("duplicate", '{"dpi": 100, "dpi": 200}'),
        ("wrong_kind", '{"dpi": "high", "terms": [1]}'),
        ("unknown", '{"theme": "dark", "dpi": 72}'),
        ("big_dpi", '{"dpi": 1e39}'),
        ("tiny_dpi", '{"dpi": 1e-50}'),
        ("trailing", '{} x'),
    ]


def redaction_spans():
    items = []
    for doc in range(5):
        spans = struct.pack("<4H", 0, 5, 12, 20)
        items.append((f"doc{doc}_two", bytes([doc, doc % 3]) + spans))
        items.append((f"doc{doc}_far", bytes([doc, 0]) + struct.pack("<4H", 3, 0xFFFF, 0xFFF5, 2)))
        items.append((f"doc{doc}_none", bytes([doc, 1])))
    return items


def asset_requests():
    # The first byte: bits 0-1 the prefix (0 none, 1 the scope's real path, 2
    # the same percent-encoded, 3 its parent's), bits 2-3 the scope argument
    # (the folder, with "/", a link to it, missing), bit 4 a Range line first.
    cases = [
        ("inside", 1, "/page0_1.jpg"),
        ("sub_folder", 1, "/deep/er/page1_2.png"),
        ("encoded_prefix", 2, "%2Fpage0_1.jpg"),
        ("link_in", 1, "/link-in.jpg"),
        ("outside", 3, "/outside.jpg"),
        ("document", 3, "/documents/secret.txt"),
        ("sibling", 1, "2/page0_1.jpg"),
        ("dot_dot", 1, "/../outside.jpg"),
        ("dot_dot_back_in", 1, "/deep/../page0_1.jpg"),
        ("encoded_dot_dot", 1, "/%2e%2e/outside.jpg"),
        ("encoded_slash_dot_dot", 1, "%2F%2E%2E%2Foutside.jpg"),
        ("encoded_twice", 1, "/%252e%252e/outside.jpg"),
        ("link_out", 1, "/link-out.jpg"),
        ("relative_link_out", 1, "/relative-out.jpg"),
        ("through_linked_folder", 1, "/dir-out/secret.txt"),
        ("link_loop", 1, "/loop.jpg"),
        ("dangling_link", 1, "/dangling.jpg"),
        ("pipe", 1, "/pipe.jpg"),
        ("the_folder", 1, ""),
        ("a_folder_inside", 1, "/deep"),
        ("missing", 1, "/nope.jpg"),
        ("relative", 0, "/cache%2Fview%2Fpage0_1.jpg"),
        ("nul", 1, "/page0_1.jpg%00.png"),
        ("raw_nul", 1, "/page0_1.jpg\0.png"),
        ("empty", 0, "/"),
        ("backslashes", 1, "/deep\\..\\..\\outside.jpg"),
        ("encoded_backslashes", 1, "/deep%5C..%5C..%5Coutside.jpg"),
        ("doubled_slashes", 1, "//deep//er///page1_2.png"),
        ("dot_segments", 1, "/./deep/./er/./page1_2.png"),
        ("trailing_slash", 1, "/page0_1.jpg/"),
        ("long_folders", 1, "/" + "a/" * 3000 + "page0_1.jpg"),
        ("long_dots", 1, "/." * 3000 + "/page0_1.jpg"),
        ("long_name", 1, "/" + "x" * 300 + ".jpg"),
        ("scope_with_slash", 4 | 1, "/page0_1.jpg"),
        ("scope_by_link", 8 | 1, "/page0_1.jpg"),
        ("scope_missing", 12 | 1, "/page0_1.jpg"),
        ("range", 16 | 1, "bytes=2-5\n/page0_1.jpg"),
        ("range_suffix", 16 | 1, "bytes=-3\n/page0_1.jpg"),
        ("range_open", 16 | 1, "bytes=7-\n/page0_1.jpg"),
        ("range_past_end", 16 | 1, "bytes=10-\n/page0_1.jpg"),
        ("range_two", 16 | 1, "bytes=1-2,4-5\n/page0_1.jpg"),
        ("range_other_unit", 16 | 1, "lines=1-2\n/page0_1.jpg"),
        ("range_empty_file", 16 | 1, "bytes=0-0\n/empty.jpg"),
        ("range_huge", 16 | 1, "bytes=0-99999999999999999999999\n/page0_1.jpg"),
        ("range_outside", 16 | 3, "bytes=0-2\n/documents/secret.txt"),
    ]
    return [(name, bytes([flags]) + text.encode("utf-8")) for name, flags, text in cases]


def page_requests():
    # The first byte picks a bundled file whose key goes first (0..2 for the
    # page, its script and its stylesheet in some order), 255 none.
    none = 255
    cases = [(f"file{i}", i, "") for i in range(3)] + [(f"file{i}_slash", i, "/") for i in range(3)] + [
        ("empty", none, ""),
        ("root", none, "/"),
        ("page", none, "/index.html"),
        ("route", none, "/settings"),
        ("route_slash", none, "/settings/"),
        ("missing_script", none, "/no/such/file.js"),
        ("without_html", none, "/index"),
        ("encoded", none, "/%69ndex.html"),
        ("dot_dot", none, "/assets/../index.html"),
        ("encoded_dot_dot", none, "/%2e%2e/%2e%2e/etc/passwd"),
        ("nul", none, "/index.html%00.js"),
        ("backslash", none, "\\index.html"),
        ("doubled_slashes", none, "//index.html"),
        ("query", none, "/index.html?x=1#y"),
        ("long", none, "/" + "a" * 5000),
        ("file_with_more", 0, ".map"),
        ("file_as_folder", 1, "/index.html"),
    ]
    return [(name, bytes([pick]) + text.encode("utf-8")) for name, pick, text in cases]


def main(argv):
    work, root = argv[1], argv[2]
    fixtures = os.path.join(work, "fixtures")
    seeds(work, "mcp_line", mcp_lines(fixtures))
    seeds(work, "mcp_tool_arguments", tool_arguments())
    seeds(work, "load_txt", [("sample", read(os.path.join(fixtures, "sample.txt"))),
                             ("bom_crlf", b"\xef\xbb\xbfAlice\r\nBob\r\n"), ("latin1", b"caf\xe9 \xff"),
                             ("empty", b"")])
    pdfs = [(f"sample_{n}", read(os.path.join(fixtures, n))) for n in ("sample.pdf", "extras.pdf")]
    pdf_dir = os.path.join(fixtures, "pdf")
    for name in sorted(os.listdir(pdf_dir)):
        if os.path.getsize(os.path.join(pdf_dir, name)) <= 10000:
            pdfs.append((name, read(os.path.join(pdf_dir, name))))
    seeds(work, "load_pdf", pdfs)
    docx = [(n, read(os.path.join(fixtures, n))) for n in ("sample.docx", "rich.docx")]
    seeds(work, "load_docx", docx)
    seeds(work, "zip_reader", docx + [("empty_zip", b"PK\x05\x06" + b"\0" * 18)])
    seeds(work, "load_png", small_pngs())
    seeds(work, "load_jpg", small_jpegs())
    seeds(work, "xml_pull", docx_parts(fixtures) + [
        ("entities", '<?xml version="1.0"?><!DOCTYPE a [<!ENTITY x "y">]><a b=\'1\'>&amp;&#x41;&#65;'
                     '<![CDATA[<x>]]><!--c--><?pi x?><b/></a>'),
        ("unclosed", "<w:t>Alice")])
    seeds(work, "tokenizer_json", tokenizer_files(root))
    seeds(work, "tokenizer_encode", [
        ("names", "Alice Smith met Bob Jones of Acme Corp. on 2024-01-05"),
        ("unicode", "caf\u00e9 \u00c5ngstr\u00f6m \u4e2d\u6587 \U0001F600 \u0301x \ufb01"),
        ("spaces", "  a\t\tb\n\u00a0c  "), ("empty", ""), ("bytes", b"\xff\xfe a \xc3")])
    seeds(work, "settings", settings_texts())
    seeds(work, "redacted_copy", redaction_spans())
    seeds(work, "command_args", [
        ("open", '{"path": "/tmp/a.pdf"}'),
        ("redact", '{"spans": [[0, 5], [7, 9]], "dest": "/tmp/out.pdf"}'),
        ("batch", '{"paths": ["/a.txt", "/b.docx"], "outDir": "/tmp/out", "threshold": 0.4}'),
        ("preview", '{"id": 3, "page": 1, "width": 1400}'),
        ("settings", '{"settings": {"dpi": 300, "audit": true, "terms": ["Acme"], "analytics": null}}'),
        ("wrong", '{"spans": [[5, -1], [1.5, 2], "x"], "page": -3, "width": 1e30, "dpi": "high"}')])
    seeds(work, "telemetry_files", [
        ("event", '{"e":"app_open","d":3.0,"s":"0123456789abcdef","t":12}'),
        ("event_array", '["scan_run", null, "abc", 5]'),
        ("event_short", '["app_close"]'),
        ("event_bad", '{"e":"x","e":"y"}'),
        ("crash", '{"message":"boom at /home/alice/x","location":"a.cpp:1:2","thread":"main","backtrace":"#0 f"}'),
        ("crash_escapes", '{"message":"\\u00e9\\ud83d\\ude00\\n","location":"","thread":"w","backtrace":"","x":[1,{}]}'),
        ("nested", '{"e":"a","x":[[[[{"y":1}]]]]}'),
        ("queue", '{"e":"app_open","s":"ab","t":1}\r\n["scan_run",2.5]\nbroken\n{"e":"app_close"}'),
        ("install_id", " 0123456789ABCDEF0123456789abcdef\n"),
        ("install_id_short", "0123abc")])
    seeds(work, "asset_scope", asset_requests())
    seeds(work, "page_server", page_requests())


if __name__ == "__main__":
    main(sys.argv)
