"""The user's guide cannot drift from the program.

Usage: readme_test.py ZEB UNZEB SOURCE_DIR

- A fenced block whose info string names a file (```kit first.kit) is written to a work
  directory that also holds the files of examples/; every ```console block is then run
  there with the built zeb and unzeb first on PATH: its "$ " lines are the commands, the
  other lines their expected output, standard output and standard error together. The
  document of each "unzeb -j" example also matches unzeb-json.schema.json.
- A ```kit block without a file name is a body: after a header that uses the example's
  side files it must convert without a single message.
- Each message table lists exactly the messages of its program's sources, each with its
  severity and with the place its owner puts in front (line_error's "line %d: ", ...): unzeb's table those of the sources only unzeb runs, zeb's table all others.
- Every relative link of the guide names a file of the repository.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import jsonschema

ZEB = UNZEB = SOURCE = None

FENCE = re.compile(r"^(\s*)```(.*)$")
TABLE_ROW = re.compile(r"^\|\s*(warning|error|fatal)\s*\|\s*`([^`]*)`\s*\|")
CALL = re.compile(r'\b(warn|error|fatal)\(\s*"((?:[^"\\]|\\.)*)"')
LINK = re.compile(r"\]\(([^)#]+)(#[^)]*)?\)")
SEVERITY = {"warn": "warning", "error": "error", "fatal": "fatal"}
FRAGMENT_HEADER = ('name = "Fragment"; MIDI-channel = 1; patchnum = 1;\n'
                   'output = 1; singles = "drums";\nkeys:\n')
TAGLINE = "zeb 0.2: kit files to XD-5 sysex dumps.\n"
# The sources only unzeb runs; their messages are in unzeb's own table.
UNZEB_SOURCES = {"driver/unzeb.cpp", "driver/unzeb_run.cpp", "kit/decode.cpp", "kit/midiread.cpp"}
ZEB_TABLE = "## Every message"
UNZEB_TABLE = "### unzeb's messages"


# The owners of each kind of place put it in front of the text: "line %d: " of a kit
# file, "F line %d: " of a side file, "F: byte %zu" and a field's label of a dump.
ARG = r'\s*((?:[^,()"]|\([^()]*\)|"[^"]*")+?)\s*,'
TEXT = r'\s*"((?:[^"\\]|\\.)*)"'
LINE_CALL = re.compile(r'\bline_(warn|error|fatal)\(' + ARG + TEXT)
SIDE_CALL = re.compile(r'\bside_(warn|error)\(' + ARG + ARG + TEXT)
DUMP_CALL = re.compile(r'\bdump_(warn|error)\(' + ARG + ARG + ARG + TEXT)


def placed_messages(code):
    """(function, message) of every message call, with its place as the program prints it."""
    found = list(CALL.findall(code))
    found += [(fn, "line %d: " + text) for fn, _, text in LINE_CALL.findall(code)]
    for fn, file, _, text in SIDE_CALL.findall(code):
        found.append((fn, (file[1:-1] if file.startswith('"') else "%s") + " line %d: " + text))
    for fn, _, _, label, text in DUMP_CALL.findall(code):
        shown = "" if label == "nullptr" else " (%s)" % (label[1:-1] if label.startswith('"') else "%s")
        found.append((fn, "%s: byte %zu" + shown + ": " + text))
    return found


def read_readme():
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        return f.read()


def fenced_blocks(text):
    """(info string, body) of every fenced block, the fence's indentation removed."""
    blocks, lines, i = [], text.splitlines(), 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        i += 1
        if not m:
            continue
        indent, info, body = len(m.group(1)), m.group(2).strip(), []
        while i < len(lines) and lines[i].strip() != "```":
            body.append(lines[i][indent:])
            i += 1
        i += 1
        blocks.append((info, "".join(line + "\n" for line in body)))
    return blocks


def console_session(body):
    """The commands of a console block and the output they must print."""
    commands, expected = [], []
    for line in body.splitlines(keepends=True):
        if line.startswith("$ "):
            commands.append(line[2:])
        else:
            expected.append(line)
    return "".join(commands), "".join(expected)


def copy_examples(work):
    examples = os.path.join(SOURCE, "examples")
    for name in os.listdir(examples):
        shutil.copy(os.path.join(examples, name), work)


def source_messages(of_unzeb):
    """The messages of unzeb's own sources, or of all the others."""
    found = set()
    for sub in ("driver", "diag", "text", "kit"):
        folder = os.path.join(SOURCE, sub)
        for name in sorted(os.listdir(folder)):
            if name.endswith(".cpp") and ((sub + "/" + name) in UNZEB_SOURCES) == of_unzeb:
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    for fn, text in placed_messages(f.read()):
                        found.add((SEVERITY[fn], re.sub(r"\\(.)", r"\1", text)))
    return found


def table_messages(text, heading):
    """The (severity, message) rows of the table under heading, up to the next heading
    of the same or a higher level."""
    lines = text.splitlines()
    start = lines.index(heading) + 1
    level = heading.split()[0]
    end = next((i for i in range(start, len(lines))
                if re.match(r"#{1,%d} " % len(level), lines[i])), len(lines))
    return set(m.groups() for m in map(TABLE_ROW.match, lines[start:end]) if m)


class ReadmeExamples(unittest.TestCase):
    def test_console_sessions_print_what_the_guide_shows(self):
        blocks = fenced_blocks(read_readme())
        files = [(info.split()[1], body) for info, body in blocks if len(info.split()) == 2]
        sessions = [body for info, body in blocks if info == "console"]
        self.assertTrue(files and sessions, "the guide shows no checked example")
        with tempfile.TemporaryDirectory() as work:
            copy_examples(work)
            for name, body in files:
                path = os.path.join(work, name)
                self.assertFalse(os.path.exists(path), name + " would hide another example file")
                with open(path, "w", encoding="utf-8") as f:
                    f.write(body)
            programs = [os.path.dirname(os.path.abspath(p)) for p in (ZEB, UNZEB)]
            env = {"PATH": ":".join(programs) + ":/usr/bin:/bin",
                   "HOME": work, "LC_ALL": "C"}
            for body in sessions:
                commands, expected = console_session(body)
                with self.subTest(commands=commands):
                    run = subprocess.run(["bash", "-c", commands], cwd=work, env=env,
                                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                         timeout=60)
                    self.assertEqual(run.stdout.decode("utf-8", "replace"), expected)
                for command in commands.splitlines():
                    if command.startswith("unzeb -j"):
                        self.assert_schema_holds(command, work, env)

    def assert_schema_holds(self, command, work, env):
        """The document a -j example prints, alone on standard output, matches the schema."""
        with self.subTest(command=command):
            run = subprocess.run(["bash", "-c", command], cwd=work, env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, timeout=60)
            with open(os.path.join(SOURCE, "unzeb-json.schema.json"), encoding="utf-8") as f:
                validator = jsonschema.Draft202012Validator(json.load(f))
            doc = json.loads(run.stdout.decode("utf-8"))
            self.assertTrue(doc, "the example lists no dump")
            self.assertEqual([e.message for e in validator.iter_errors(doc)], [])


class ReadmeBodies(unittest.TestCase):
    def test_kit_bodies_convert_without_a_message(self):
        bodies = [body for info, body in fenced_blocks(read_readme()) if info == "kit"]
        self.assertTrue(bodies, "the guide shows no kit body")
        for body in bodies:
            with self.subTest(body=body), tempfile.TemporaryDirectory() as work:
                copy_examples(work)
                with open(os.path.join(work, "fragment.kit"), "w", encoding="utf-8") as f:
                    f.write(FRAGMENT_HEADER + body)
                run = subprocess.run([os.path.abspath(ZEB), "kit", "fragment"], cwd=work,
                                     env={}, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     timeout=60)
                out = run.stdout.decode("utf-8", "replace")
                self.assertEqual(run.returncode, 0, out)
                self.assertRegex(out, r"\A\d+ of 88 keys assigned\.\n" + re.escape(TAGLINE) + r"\Z")


class ReadmeMessages(unittest.TestCase):
    def check_table(self, heading, of_unzeb, at_least):
        table = table_messages(read_readme(), heading)
        sources = source_messages(of_unzeb)
        self.assertGreater(len(sources), at_least, "the message scan found too little to be right")
        self.assertEqual(sorted(sources - table), [], "messages missing from " + heading)
        self.assertEqual(sorted(table - sources), [], "messages the program does not print")

    def test_zeb_table_lists_every_message_of_zeb(self):
        self.check_table(ZEB_TABLE, False, 30)

    def test_unzeb_table_lists_every_message_of_unzeb(self):
        self.check_table(UNZEB_TABLE, True, 15)


class ReadmeLinks(unittest.TestCase):
    def test_relative_links_name_files_of_the_repository(self):
        links = [m.group(1) for m in LINK.finditer(read_readme())
                 if not re.match(r"[a-z]+:", m.group(1))]
        for required in ("fuzz/README.md", "bench/README.md"):
            self.assertIn(required, links)
        for link in links:
            with self.subTest(link=link):
                self.assertTrue(os.path.exists(os.path.join(SOURCE, link)))


if __name__ == "__main__":
    ZEB, UNZEB, SOURCE = sys.argv[1], sys.argv[2], sys.argv[3]
    unittest.main(argv=sys.argv[:1], verbosity=2)
