#!/usr/bin/python3
"""The installed layout as a user's machine gets it: installs the build into a
temporary prefix, checks where every file lands, and runs the installed MCP
server from another folder with an empty HOME and none of the development
variables, so that it must find its runtime libraries through its own path
and its models in the per-user folder, never in the checkout.

usage: installed_layout_test.py BUILD_DIR SOURCE_DIR
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD_DIR, SOURCE_DIR = sys.argv[1], sys.argv[2]
MODELS = os.path.join(SOURCE_DIR, "spike", "models", "nuvrel")
MODELS_MISSING = "the Nuvrel models are not installed"
# Variables that would point a program at the checkout or a runtime library.
DEVELOPMENT_VARIABLES = ("ORT_DYLIB_PATH", "NUVREL_MODEL_DIR", "NUVREL_PDFIUM_DIR", "LD_LIBRARY_PATH",
                         "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME")


class InstalledLayout(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="nuvrel-install-")
        cls.prefix = os.path.join(cls.scratch, "prefix")
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", cls.prefix], check=True,
                       stdout=subprocess.DEVNULL)
        cls.desktop_app = os.path.isfile(os.path.join(BUILD_DIR, "mcp", "nuvrel-desktop-app"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def installed(self, *parts):
        return os.path.join(self.prefix, *parts)

    def new_home(self):
        home = tempfile.mkdtemp(prefix="home-", dir=self.scratch)
        return home

    def environment(self, home):
        env = {k: v for k, v in os.environ.items() if k not in DEVELOPMENT_VARIABLES}
        env["HOME"] = home
        return env

    def serve(self, home, requests):
        """Runs the installed server from another folder on one batch of requests; answers by id."""
        lines = "".join(json.dumps(r) + "\n" for r in requests)
        done = subprocess.run([self.installed("bin", "nuvrel-mcp")], input=lines, capture_output=True, text=True,
                              cwd=home, env=self.environment(home), timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr)
        answers = [json.loads(line) for line in done.stdout.splitlines() if line.strip()]
        return {a["id"]: a for a in answers if "id" in a}, done.stderr

    def handshake_and_call(self, path):
        return [
            {"jsonrpc": "2.0", "id": 1, "method": "initialize",
             "params": {"protocolVersion": "2025-06-18", "capabilities": {}, "clientInfo": {"name": "t", "version": "1"}}},
            {"jsonrpc": "2.0", "method": "notifications/initialized"},
            {"jsonrpc": "2.0", "id": 2, "method": "tools/list"},
            {"jsonrpc": "2.0", "id": 3, "method": "tools/call",
             "params": {"name": "redact_document", "arguments": {"path": path}}},
        ]

    def test_files_land_in_their_places(self):
        expected = [("bin", "nuvrel-mcp"), ("lib", "nuvrel", "libonnxruntime.so.1"), ("lib", "nuvrel", "libpdfium.so")]
        if self.desktop_app:
            expected += [("bin", "nuvrel-desktop-app"), ("share", "applications", "com.marlowick.nuvrel.desktop")]
            expected += [("share", "icons", "hicolor", f"{s}x{s}", "apps", "com.marlowick.nuvrel.png")
                         for s in (32, 128, 256)]
        for parts in expected:
            with self.subTest(path=os.path.join(*parts)):
                self.assertTrue(os.path.isfile(self.installed(*parts)))
        for program in ("nuvrel-mcp", "nuvrel-desktop-app"):
            if os.path.exists(self.installed("bin", program)):
                self.assertTrue(os.access(self.installed("bin", program), os.X_OK))

    def test_desktop_entry_starts_the_installed_program(self):
        if not self.desktop_app:
            self.skipTest("no desktop program in this build")
        with open(self.installed("share", "applications", "com.marlowick.nuvrel.desktop"), encoding="utf-8") as f:
            entry = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Name"], "Marlowick Nuvrel")
        self.assertEqual(entry["Exec"], self.installed("bin", "nuvrel-desktop-app"))
        self.assertEqual(entry["Icon"], "com.marlowick.nuvrel")
        validate = shutil.which("desktop-file-validate")
        if validate:
            subprocess.run([validate, self.installed("share", "applications", "com.marlowick.nuvrel.desktop")],
                           check=True)

    def test_server_without_models_does_not_reach_into_the_checkout(self):
        home = self.new_home()
        document = os.path.join(home, "note.txt")
        with open(document, "w", encoding="utf-8") as f:
            f.write("Write to alice.smith@example.com today.\n")
        answers, _ = self.serve(home, self.handshake_and_call(document))
        self.assertEqual(answers[1]["result"]["serverInfo"]["name"], "marlowick-nuvrel")
        self.assertEqual([t["name"] for t in answers[2]["result"]["tools"]], ["detect_pii", "redact_document"])
        call = answers[3]["result"]
        self.assertTrue(call["isError"])
        self.assertIn(MODELS_MISSING, call["content"][0]["text"])
        self.assertFalse(os.path.exists(os.path.join(home, "note_redacted.txt")))

    def test_server_redacts_a_pdf_with_the_per_user_models_and_its_own_libraries(self):
        home = self.new_home()
        models = os.path.join(home, ".local", "share", "com.marlowick.nuvrel", "models", "nuvrel")
        os.makedirs(models)
        for name in os.listdir(MODELS):
            shutil.copy(os.path.join(MODELS, name), os.path.join(models, name))
        document = os.path.join(home, "letter.pdf")
        subprocess.run(["/usr/bin/python3", os.path.join(SOURCE_DIR, "tools", "make_mcp_documents.py"), "pdf",
                        document], check=True)
        answers, stderr = self.serve(home, self.handshake_and_call(document))
        call = answers[3]["result"]
        self.assertFalse(call.get("isError", False), call["content"][0]["text"])
        self.assertIn(f"models loaded from {models}", stderr)
        copy = call["content"][0]["text"].rsplit(" into ", 1)[1]
        self.assertEqual(os.path.dirname(copy), home)
        text = subprocess.run(["pdftotext", copy, "-"], capture_output=True, text=True, check=True).stdout
        self.assertNotIn("alice.smith@example.com", text)
        self.assertNotIn("078-05-1120", text)
        self.assertIn("A second page without findings.", text)
        subprocess.run(["qpdf", "--check", copy], check=True, stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
