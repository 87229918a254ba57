"""The user's guide cannot drift from the program.

Usage: readme_test.py ZEB UNZEB SOURCE_DIR

- A fenced block whose info string names a file (```kit first.kit) is written to a work
  directory that also holds the files of examples/; every ```console block is then run
  there with the built zeb and unzeb first on PATH: its "$ " lines are the commands, the
  other lines their expected output, standard output and standard error together. The
  document of each "unzeb -j" example also matches unzeb-json.schema.json.
- A ```kit block without a file name is a body: after a header that uses the example's
  side files it must convert without a single message.
- Each message table lists exactly the messages of its program, each with its severity and
  with the place its owner puts in front (kit_line's "line %d: ", ...). A program's
  sources are those its main reaches through includes, X.h bringing X.cpp; unzeb's table
  holds those of the sources only unzeb reaches, zeb's table those of zeb's. A message
  whose format is no string literal, nor a choice of literals, fails the check. The lines
  that printf puts on standard output stand in backquotes beside their program's table.
- unzeb.1 shows the lines of -t that unzeb's own sources print, and every sentence it
  quotes is one unzeb prints.
- Every relative link of the guide names a file of the repository.
"""
import collections
import functools
import json
import os
import posixpath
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
LINK = re.compile(r"\]\(([^)#]+)(#[^)]*)?\)")
FRAGMENT_HEADER = ('name = "Fragment"; MIDI-channel = 1; patchnum = 1;\n'
                   'output = 1; singles = "drums";\nkeys:\n')
TAGLINE = "zeb 0.2: kit files to XD-5 sysex dumps.\n"
ZEB_TABLE = "## Every message"
UNZEB_TABLE = "### unzeb's messages"


# The programs' messages are read from their C++ sources as tokens: each call of a
# message function is found by its name and its format argument taken whole, so that
# a message the tables miss cannot hide behind a conditional, a comment or a string.

# Folders that hold no program source: tests, fuzz targets, the page, benchmarks, builds.
NOT_PROGRAM = ("tests", "fuzz", "web", "bench", "node_modules")
ZEB_MAIN = "driver/main.cpp"
UNZEB_MAIN = "driver/unzeb.cpp"

TOKEN = re.compile(r"""
    (?P<newline>\n)
  | (?P<space>(?:[ \t\r\f\v]|\\\n)+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?:u8|u|U|L)?R"(?P<delim>[^()\\\s"]{0,16})\((?P<raw>.*?)\)(?P=delim)"
  | (?:u8|u|U|L)?"(?P<str>(?:[^"\\\n]|\\.)*)"
  | (?P<chr>(?:u8|u|U|L)?'(?:[^'\\\n]|\\.)*')
  | (?P<num>\.?[0-9](?:[eEpP][+-]|'?[0-9A-Za-z_]|\.)*)
  | (?P<id>[A-Za-z_][A-Za-z_0-9]*)
  | (?P<punct>::|->|\.\.\.|.)
""", re.X | re.S)
DIRECTIVE = re.compile(r'[ \t]*(\w*)(?:[ \t]*"([^"\n]*)")?')
ESCAPE = re.compile(r"\\([0-7]{1,3}|x[0-9A-Fa-f]+|u[0-9A-Fa-f]{4}|U[0-9A-Fa-f]{8}|.)", re.S)
ESCAPED = {"n": "\n", "t": "\t", "r": "\r", "a": "\a", "b": "\b", "f": "\f", "v": "\v"}
CONVERSION = re.compile(r"%%|%[-+ #0]*\d*(?:\.\d+)?(?:hh|h|ll|l|z|j|t|L)?[diouxXcsfeEgGp]")

Token = collections.namedtuple("Token", "kind text line")
NULL = None  # what an argument of nullptr stands for


def unescape(body):
    def one(m):
        e = m.group(1)
        if e[0] in "01234567":
            return chr(int(e, 8))
        if e[0] in "xuU":
            return chr(int(e[1:], 16))
        return ESCAPED.get(e, e)
    return ESCAPE.sub(one, body)


def tokenize(code):
    """The tokens of a C++ source and its #include "..." paths with their lines. Adjacent
    string literals are one token, holding the text the literal stands for. A directive
    other than #define is passed over to its line's end, and every directive ends as a
    statement does, so that no head of a definition reaches back into it."""
    tokens, includes, line, pos = [], [], 1, 0
    at_line_start, in_directive = True, False
    while pos < len(code):
        m = TOKEN.match(code, pos)
        kind, text = m.lastgroup, m.group()
        pos = m.end()
        if kind == "newline":
            if in_directive:
                tokens.append(Token("punct", ";", line))
                in_directive = False
            line += 1
            at_line_start = True
            continue
        if kind in ("space", "comment"):
            line += text.count("\n")
            continue
        if kind == "punct" and text == "#" and at_line_start:
            in_directive = True
            d = DIRECTIVE.match(code, pos)
            if d.group(1) == "include" and d.group(2) is not None:
                includes.append((d.group(2), line))
            if d.group(1) not in ("define", "undef"):
                while pos < len(code) and code[pos] != "\n":  # the rest of the line, continued
                    pos += 2 if code.startswith("\\\n", pos) else 1
                    line += code[pos - 1] == "\n"
            continue
        at_line_start = False
        if kind in ("raw", "str"):
            value = m.group("raw") if kind == "raw" else unescape(m.group("str"))
            if tokens and tokens[-1].kind == "str":
                tokens[-1] = Token("str", tokens[-1].text + value, tokens[-1].line)
            else:
                tokens.append(Token("str", value, line))
            line += text.count("\n")
            continue
        tokens.append(Token(kind, text, line))
    if in_directive:
        tokens.append(Token("punct", ";", line))
    return tokens, includes


def bracket_pairs(tokens, path):
    """Each bracket's index to its partner's, in both directions."""
    pair, open_at = {}, []
    for i, t in enumerate(tokens):
        if t.kind != "punct":
            continue
        if t.text in "([{":
            open_at.append(i)
        elif t.text in ")]}":
            if not open_at or tokens[open_at[-1]].text + t.text not in ("()", "[]", "{}"):
                raise ValueError("%s:%d: unbalanced %r" % (path, t.line, t.text))
            j = open_at.pop()
            pair[i], pair[j] = j, i
    if open_at:
        raise ValueError("%s:%d: unclosed %r" % (path, tokens[open_at[-1]].line, tokens[open_at[-1]].text))
    return pair


class Source:
    """One file of the programs, read for its messages, its includes and its functions."""

    def __init__(self, path, code):
        self.path = path
        self.tokens, self.includes = tokenize(code)
        self.pair = bracket_pairs(self.tokens, path)
        self.messages, self.lines, self.faults = set(), set(), []
        self.definitions = []  # (name, parameter names, body's first and last token, linked by name)
        self.find_definitions(0, len(self.tokens), True)
        self.find_messages()

    def top_level(self, lo, hi):
        """The indices of lo..hi outside any bracket pair opened in it."""
        i = lo
        while i < hi:
            yield i
            t = self.tokens[i]
            i = self.pair[i] + 1 if t.kind == "punct" and t.text in "([{" else i + 1

    def split(self, lo, hi, separator):
        """(lo, hi) of each part of lo..hi between separators outside brackets."""
        parts, start = [], lo
        for i in self.top_level(lo, hi):
            if self.tokens[i].text == separator and self.tokens[i].kind == "punct":
                parts.append((start, i))
                start = i + 1
        return parts + [(start, hi)]

    def find_definitions(self, lo, hi, linked):
        """The functions defined at namespace scope in lo..hi; in an unnamed namespace or
        static, one is not linked by name from another file."""
        start = lo
        for i in self.top_level(lo, hi):
            t = self.tokens[i]
            if t.kind == "punct" and t.text in ";}":
                start = i + 1
            elif t.kind == "punct" and t.text == "{":
                words = [x.text for x in self.tokens[start:i]]
                if words[:1] == ["namespace"]:
                    self.find_definitions(i + 1, self.pair[i], linked and len(words) > 1)
                elif words[:1] == ["extern"] and len(words) == 2:
                    self.find_definitions(i + 1, self.pair[i], linked)
                else:
                    self.add_definition(start, i, linked)
                start = self.pair[i] + 1

    def add_definition(self, start, brace, linked):
        if start == brace or self.tokens[start].text in ("struct", "class", "union", "enum", "typedef", "using"):
            return
        for i in self.top_level(start, brace):
            t = self.tokens[i]
            if t.text == "=":
                return
            if t.kind == "punct" and t.text == "(":
                if i == start or self.tokens[i - 1].kind != "id":
                    return
                params = [self.last_name(a, b) for a, b in self.split(i + 1, self.pair[i], ",")]
                static = "static" in [x.text for x in self.tokens[start:i]]
                self.definitions.append((self.tokens[i - 1].text, params, brace, self.pair[brace],
                                         linked and not static))
                return

    def last_name(self, lo, hi):
        """The name a parameter declares: its last identifier before any default value."""
        names = [t.text for t in self.tokens[lo:hi] if t.kind == "id"]
        eq = [k for k in range(lo, hi) if self.tokens[k].text == "="]
        if eq:
            names = [t.text for t in self.tokens[lo:eq[0]] if t.kind == "id"]
        return names[-1] if names else None

    def linked_names(self):
        return {name for name, _, _, _, linked in self.definitions if linked}

    def called_names(self):
        """Every name that stands before "(": what a header declares, among others."""
        return {t.text for t, n in zip(self.tokens, self.tokens[1:]) if t.kind == "id" and n.text == "("}

    def alternatives(self, lo, hi):
        """What the expression lo..hi can be: each string literal it may be, NULL for
        nullptr, and (lo, hi) of any part that is neither."""
        while hi - lo > 1 and self.tokens[lo].text == "(" and self.pair.get(lo) == hi - 1:
            lo, hi = lo + 1, hi - 1
        tops = list(self.top_level(lo, hi))
        ask = next((i for i in tops if self.tokens[i].text == "?"), None)
        if ask is not None:
            depth = 0
            for i in tops:
                if i <= ask:
                    continue
                if self.tokens[i].text == "?":
                    depth += 1
                elif self.tokens[i].text == ":":
                    if depth == 0:
                        return self.alternatives(ask + 1, i) + self.alternatives(i + 1, hi)
                    depth -= 1
        if hi - lo == 1 and self.tokens[lo].kind == "str":
            return [self.tokens[lo].text]
        words = [t.text for t in self.tokens[lo:hi]]
        if len(words) == 6 and words[:2] == ["fields", "["] and words[3:] == ["]", ".", "label"]:
            label = field_labels().get(words[2])
            if label is not None:
                return [label]
        if hi - lo == 1 and self.tokens[lo].text == "nullptr":
            return [NULL]
        return [(lo, hi)]

    def texts(self, arg):
        """The texts a place argument may print: its literals, "%s" for anything else."""
        return [a if isinstance(a, str) else "%s" for a in self.alternatives(*arg)]

    def plumbing(self, i, arg):
        """True when the call at i hands on the format its own message function was given."""
        lo, hi = arg
        if hi - lo != 1 or self.tokens[lo].kind != "id":
            return False
        return any(name in MESSAGE_FUNCTIONS and self.tokens[lo].text in params and body <= i <= end
                   for name, params, body, end, _ in self.definitions)

    def fault(self, line, what):
        self.faults.append("%s:%d: %s" % (self.path, line, what))

    def find_messages(self):
        for i, t in enumerate(self.tokens):
            if t.kind != "id":
                continue
            before = self.tokens[i - 1] if i else Token("punct", ";", 0)
            after = self.tokens[i + 1] if i + 1 < len(self.tokens) else Token("punct", ";", 0)
            if t.text == "ZEB_PRINTF" and before.text == ")":
                name = self.tokens[self.pair[i - 1] - 1].text
                if name not in MESSAGE_FUNCTIONS:
                    self.fault(t.line, "%s takes a printf format, but the message check does not know it" % name)
            if t.text not in MESSAGE_FUNCTIONS and t.text != "printf" or before.text in (".", "->"):
                continue
            if after.text != "(":
                if t.text != "printf":
                    self.fault(t.line, "%s stands other than in a call; its messages cannot be read" % t.text)
                continue
            if before.kind == "id" and before.text not in ("return", "else", "do", "case", "throw"):
                continue  # its declaration or definition
            args = self.split(i + 2, self.pair[i + 1], ",")
            if t.text == "report_at":
                self.report_at_call(t, args)
                continue
            severity, places, place = MESSAGE_FUNCTIONS.get(t.text, (PRINTED, 0, None))
            if len(args) <= places:
                self.fault(t.line, "%s without its format" % t.text)
                continue
            self.add_formats(t, i, severity, place(self, args) if place else [""], args[places])

    def add_formats(self, t, i, severity, places, arg):
        formats = self.alternatives(*arg)
        if all(isinstance(f, str) for f in formats):
            self.add(severity, places, formats)
        elif not self.plumbing(i, arg):
            shown = " ".join(x.text for x in self.tokens[arg[0]:arg[1]])
            self.fault(t.line, "the format of %s is no string literal: %s" % (t.text, shown))

    def report_at_call(self, t, args):
        """report_at(severity, place, format, ...): the severity a word names, the place
        as the function that makes it shows it."""
        if len(args) < 3:
            self.fault(t.line, "report_at without its format")
            return
        words = [x.text for x in self.tokens[args[0][0]:args[0][1]]]
        if len(words) != 1 or words[0] not in SEVERITIES:
            self.fault(t.line, "report_at with a severity that is no word of its own: %s" % " ".join(words))
            return
        places = self.place_of(t, args[1])
        if places is not None:
            self.add_formats(t, -1, SEVERITIES[words[0]], places, args[2])

    def place_of(self, t, arg):
        """The places a message's place argument may show: a call of one of the place
        makers, or a name of a kit-file place."""
        lo, hi = arg
        for maker, shown in PLACE_MAKERS.items():
            for j in range(lo, hi):
                if self.tokens[j].text == maker and j + 1 < hi and self.tokens[j + 1].text == "(":
                    return shown(self, self.split(j + 2, self.pair[j + 1], ","))
        words = [x.text for x in self.tokens[lo:hi]]
        if words in KIT_PLACES:
            return ["line %d: "]
        self.fault(t.line, "report_at with a place the message check does not know: %s" % " ".join(words))
        return None

    def add(self, severity, places, formats):
        for text in formats:
            if severity is PRINTED:
                self.lines.add(text[:-1] if text.endswith("\n") else text)
            else:
                self.messages.update((severity, p + text) for p in places)


@functools.lru_cache(maxsize=None)
def field_labels():
    """What the table of fields (model/fields.h) labels each identifier's dump byte, by
    the identifier's enumerator: its rows stand in the enumerators' order."""
    with open(os.path.join(SOURCE, "model", "fields.h"), encoding="utf-8") as f:
        text = f.read()
    names = re.findall(r"\b(\w+_id)\b", re.search(r"enum identif_t \{(.*?)\};", text, re.S).group(1))
    table = re.search(r"constexpr field_row fields\[\] = \{(.*?)\n\};", text, re.S).group(1)
    rows = re.findall(r"^\s*\{(.*)\},\s*$", table, re.M)
    labels = {}
    for name, row in zip(names, rows):
        last = row.rsplit(",", 1)[1].strip()
        if last.startswith('"'):
            labels[name] = last.strip('"')
    return labels


# How each maker of a message's place shows it in front of the text, from its arguments:
# "line %d: " of a kit file, "F line %d: " of a side file, "F: byte %zu" and " (label)"
# of a dump.
def line_place(src, args):
    return ["line %d: "]


def side_place(src, args):
    return [file + " line %d: " for file in src.texts(args[0])]


def dump_place(src, args):
    labels = src.alternatives(*args[2])
    return ["%s: byte %zu" + ("" if label is NULL else " (%s)" % (label if isinstance(label, str) else "%s")) + ": "
            for label in labels]


# In this order: a dump's place is made with the dump check's where() among its arguments.
PLACE_MAKERS = {"dump_byte": dump_place, "side_line": side_place, "side_value": side_place, "kit_line": line_place,
                "kit_span": line_place, "where": line_place}
# Names that hold a kit-file place made by one of the makers: a record's place, the place
# a kit file names a side file or a value at, and the place of a header value.
KIT_PLACES = [["record_at"], ["named_at"], ["where"]]
SEVERITIES = {"warning_sev": "warning", "error_sev": "error", "fatal_sev": "fatal"}

# name: (severity, arguments before the format, their place). printf's lines are no
# messages: they are PRINTED on standard output.
PRINTED = None
MESSAGE_FUNCTIONS = {
    "warn": ("warning", 0, None), "error": ("error", 0, None), "fatal": ("fatal", 0, None),
    "report_at": (None, 2, None),
}


def program_files():
    """The path, from the top of the sources, of every C++ file outside NOT_PROGRAM and builds."""
    found = []
    for top, dirs, files in os.walk(SOURCE):
        dirs[:] = sorted(d for d in dirs if d not in NOT_PROGRAM and not d.startswith(("build", ".")))
        rel = os.path.relpath(top, SOURCE)
        found += [os.path.normpath(os.path.join(rel, f)).replace(os.sep, "/")
                  for f in sorted(files) if f.endswith((".cpp", ".h"))]
    return found


@functools.lru_cache(maxsize=None)
def program_sources():
    sources = {}
    for path in program_files():
        with open(os.path.join(SOURCE, path), encoding="utf-8") as f:
            sources[path] = Source(path, f.read())
    return sources


def resolve(src, name, sources):
    """The file an #include "name" of src means: from the top of the sources, as they
    write them, or else beside src."""
    for path in (name, posixpath.join(posixpath.dirname(src.path), name)):
        path = posixpath.normpath(path)
        if path in sources:
            return path
    return None


def implementations(header, sources):
    """The .cpp files a program links when it includes header: the one of its name, and
    a .cpp with no header of its own that includes header and defines what it declares."""
    found = [header[:-2] + ".cpp"] if header[:-2] + ".cpp" in sources else []
    declared = sources[header].called_names()
    for path, src in sources.items():
        if (path.endswith(".cpp") and path[:-4] + ".h" not in sources
                and any(resolve(src, name, sources) == header for name, _ in src.includes)
                and src.linked_names() & declared):
            found.append(path)
    return found


def reached(main, sources, faults):
    """Every file the program of main builds from: what it includes, and what implements that."""
    seen, todo = set(), [main]
    while todo:
        path = todo.pop()
        if path in seen:
            continue
        seen.add(path)
        src = sources[path]
        for name, line in src.includes:
            target = resolve(src, name, sources)
            if target is None:
                faults.append("%s:%d: includes %s, which is no file of the programs" % (path, line, name))
            else:
                todo.append(target)
        if path.endswith(".h"):
            todo += implementations(path, sources)
    return seen


Found = collections.namedtuple("Found", "of unzeb_reaches stray faults")


@functools.lru_cache(maxsize=None)
def program_messages():
    """The messages and lines of standard output of zeb's sources and of those only unzeb
    reaches (sources both reach are zeb's), and of all unzeb reaches; the sources with
    messages that neither reaches; what kept the sources from being read."""
    sources = program_sources()
    faults = [f for src in sources.values() for f in src.faults]
    zeb = reached(ZEB_MAIN, sources, faults)
    unzeb = reached(UNZEB_MAIN, sources, faults)

    def found(paths):
        return (set().union(*(sources[p].messages for p in paths)),
                set().union(*(sources[p].lines for p in paths)))
    stray = sorted(p for p, src in sources.items() if (src.messages or src.lines) and p not in zeb | unzeb)
    return Found({"zeb": found(zeb), "unzeb": found(unzeb - zeb)}, found(unzeb), stray, sorted(set(faults)))


def format_pattern(text):
    """A regular expression that an instance of the printf format text matches."""
    parts, at = [], 0
    for m in CONVERSION.finditer(text):
        parts += [re.escape(text[at:m.start()]), "%" if m.group() == "%%" else ".+?"]
        at = m.end()
    return re.compile("".join(parts + [re.escape(text[at:])]) + r"\Z", re.S)


# A rough reader of the manual page's running text: enough to find what it quotes.
FONT_MACRO = re.compile(r"\.(B|I|R|BR|RB|BI|IB|RI|IR)(?:\s+(.*))?$")
TROFF_ARG = re.compile(r'"((?:[^"]|"")*)"|(\S+)')
TROFF_ESCAPE = {r"\-": "-", r"\(lq": "\u201c", r"\(rq": "\u201d", r"\(dq": '"', r"\(aq": "'", r"\e": "\\",
                r"\fB": "", r"\fI": "", r"\fR": "", r"\fP": "", r"\&": "", r"\ ": " "}


def troff_text(text):
    return re.sub(r"\\\(..|\\f.|\\.", lambda m: TROFF_ESCAPE.get(m.group(), m.group()), text)


def man_quotes(page):
    """What the page quotes: each span in curved quotes and each bold span, white space
    made single."""
    running, bold = [], []
    for line in page.splitlines():
        m = FONT_MACRO.match(line)
        if m:
            args = [a.replace('""', '"') if a or not b else b for a, b in TROFF_ARG.findall(m.group(2) or "")]
            fonts = m.group(1)
            bold += [a for k, a in enumerate(args) if fonts[k % len(fonts)] == "B"]
            running.append(("" if len(fonts) == 2 else " ").join(args))
        elif line.startswith((".", "'")):
            running.append("\n")
        else:
            running.append(line)
    quoted = re.findall("\u201c(.*?)\u201d", troff_text(" ".join(running)), re.S)
    return [" ".join(troff_text(q).split()) for q in quoted + bold]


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


def section(text, heading):
    """The lines under heading, up to the next heading of the same or a higher level."""
    lines = text.splitlines()
    start = lines.index(heading) + 1
    level = heading.split()[0]
    end = next((i for i in range(start, len(lines))
                if re.match(r"#{1,%d} " % len(level), lines[i])), len(lines))
    return lines[start:end]


def table_messages(text, heading):
    """The (severity, message) rows of the table under heading."""
    return set(m.groups() for m in map(TABLE_ROW.match, section(text, heading)) if m)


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


SCANNED = r'''#include "diag/errors.h"
// warn("in a comment.");
/* error("in a comment
   of two lines."); */
void report_at(severity_t severity, const msg_where& where, const char* format, ...) ZEB_PRINTF(3, 4);

void check(kit_t& k, const char* name, const char* label, int n)
{
    const char* quote = "warn(\"in a string.\")";
    char c = '"', p = '(';
    report_at(error_sev, kit_line(n), "said \"%s\" " "whole.", name);
    report_at(warning_sev, kit_span(n, k.from, k.to), k.braced ? (n > 1 ? "A." : "B.") : ("C."));
    report_at(warning_sev, side_line("singles file", n), "S.");
    report_at(warning_sev, side_value(name, n, k.text, k.from, k.to), "T.");
    report_at(error_sev, dump_byte(name, 0, nullptr), "D.");
    report_at(warning_sev, dump_byte(name, 0, n ? "name" : label), "E.");
    k.error(quote);
    fatal(quote);
    std::printf(n ? "%d done\n" : "none\n", n);
}
'''


class ReadmeMessages(unittest.TestCase):
    def test_scan_takes_every_format_a_call_can_print_and_nothing_else(self):
        src = Source("check.cpp", SCANNED)
        self.assertEqual(sorted(src.messages), [
            ("error", "%s: byte %zu: D."), ("error", 'line %d: said "%s" whole.'),
            ("warning", "%s line %d: T."), ("warning", "%s: byte %zu (%s): E."),
            ("warning", "%s: byte %zu (name): E."), ("warning", "line %d: A."), ("warning", "line %d: B."),
            ("warning", "line %d: C."), ("warning", "singles file line %d: S.")])
        self.assertEqual(sorted(src.lines), ["%d done", "none"])
        line = SCANNED.splitlines().index("    fatal(quote);") + 1
        self.assertEqual(src.faults, ["check.cpp:%d: the format of fatal is no string literal: quote" % line])

    def test_every_message_call_of_the_programs_is_read(self):
        self.assertEqual(program_messages().faults, [], "what keeps the message check from reading the sources")
        self.assertEqual(program_messages().stray, [], "sources with messages that neither program reaches")

    def check_table(self, heading, program, at_least):
        table = table_messages(read_readme(), heading)
        sources = program_messages().of[program][0]
        self.assertGreater(len(sources), at_least, "the message scan found too little to be right")
        self.assertEqual(sorted(sources - table), [], "messages missing from " + heading)
        self.assertEqual(sorted(table - sources), [],
                         "rows no source of the program prints (one that zeb reaches too counts as zeb's)")

    def test_zeb_table_lists_every_message_of_zeb(self):
        self.check_table(ZEB_TABLE, "zeb", 30)

    def test_unzeb_table_lists_every_message_of_unzeb(self):
        self.check_table(UNZEB_TABLE, "unzeb", 15)

    def test_lines_of_standard_output_stand_beside_their_programs_messages(self):
        text = read_readme()
        for program, heading in (("zeb", ZEB_TABLE), ("unzeb", UNZEB_TABLE)):
            lines = program_messages().of[program][1]
            shown = set(re.findall(r"`([^`]*)`", "\n".join(section(text, heading))))
            with self.subTest(program=program):
                self.assertTrue(lines, "the scan found no line of standard output")
                self.assertEqual(sorted(lines - shown), [], "lines missing under " + heading)


class ManualPage(unittest.TestCase):
    def test_unzeb_page_quotes_what_unzeb_prints(self):
        with open(os.path.join(SOURCE, "unzeb.1"), encoding="utf-8") as f:
            quotes = [q[len("unzeb: "):] if q.startswith("unzeb: ") else q for q in man_quotes(f.read())]
        messages, lines = program_messages().unzeb_reaches
        patterns = [format_pattern(text) for _, text in messages] + [format_pattern(line) for line in lines]
        sentences = [q for q in quotes if q.endswith(".") and " " in q]
        self.assertGreater(len(sentences), 5, "the page's quotes were not found")
        self.assertEqual([q for q in sentences if not any(p.match(q) for p in patterns)], [],
                         "unzeb.1 quotes sentences that unzeb does not print")
        for line in program_messages().of["unzeb"][1]:
            with self.subTest(line=line):
                self.assertTrue(any(format_pattern(line).match(q) for q in quotes), "unzeb.1 does not show it")


class ReadmeLinks(unittest.TestCase):
    def test_relative_links_name_files_of_the_repository(self):
        readme = read_readme()
        links = [m.group(1) for m in LINK.finditer(readme)
                 if not re.match(r"[a-z]+:", m.group(1))]
        # The developers' guides are not installed: the guide names them in words, not as links.
        for required in ("fuzz/README.md", "bench/README.md"):
            self.assertIn(f"`{required}` in the sources", readme)
            self.assertNotIn(required, links)
        for link in links:
            with self.subTest(link=link):
                self.assertTrue(os.path.exists(os.path.join(SOURCE, link)))


if __name__ == "__main__":
    ZEB, UNZEB, SOURCE = sys.argv[1], sys.argv[2], sys.argv[3]
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
