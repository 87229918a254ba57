"""The code's layers hold: no file includes one that includes it back, and each folder uses
only the folders below it in the README's map of the code.

Usage: layers_test.py SOURCE_DIR

A module is a header and the source of the same name (read/lex.cpp, read/reader.h); it uses
every module whose header one of its files includes.
"""
import collections
import os
import re
import sys
import unittest

SOURCE = None
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
MAP_ROW = re.compile(r"^\| `([a-z]+)/` \|", re.M)


def folders_of_map():
    """The folders of the README's map, from the top layer down."""
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        text = f.read()
    start = text.index("### A map of the code")
    return MAP_ROW.findall(text[start:text.index("\n\n", text.index("| Folder |", start))])


def module_uses(folders):
    """module -> the modules it uses, and where each use stands."""
    uses, where = collections.defaultdict(set), {}
    for folder in folders:
        for name in sorted(os.listdir(os.path.join(SOURCE, folder))):
            if not name.endswith((".h", ".cpp")):
                continue
            path = folder + "/" + name
            module = path.rsplit(".", 1)[0]
            uses[module]
            with open(os.path.join(SOURCE, path), encoding="utf-8") as f:
                for target in INCLUDE.findall(f.read()):
                    used = target.rsplit(".", 1)[0]
                    if used != module:
                        uses[module].add(used)
                        where[(module, used)] = path
    return uses, where


def find_circle(uses):
    """A list of modules that lead back to the first, or None."""
    state = {}

    def visit(module, path):
        state[module] = "open"
        path.append(module)
        for used in sorted(uses.get(module, ())):
            if state.get(used) == "open":
                return path[path.index(used):] + [used]
            if used not in state:
                circle = visit(used, path)
                if circle:
                    return circle
        path.pop()
        state[module] = "done"
        return None

    for module in sorted(uses):
        if module not in state:
            circle = visit(module, [])
            if circle:
                return circle
    return None


class Layers(unittest.TestCase):
    def setUp(self):
        self.folders = folders_of_map()
        self.uses, self.where = module_uses(self.folders)

    def test_the_map_names_every_folder_of_the_programs(self):
        code = sorted(d for d in os.listdir(SOURCE)
                      if os.path.isdir(os.path.join(SOURCE, d)) and d not in ("tests", "fuzz", "web", "bench")
                      and not d.startswith((".", "build")) and d != "node_modules"
                      and any(n.endswith(".cpp") for n in os.listdir(os.path.join(SOURCE, d))))
        self.assertEqual(sorted(self.folders), code)

    def test_no_module_includes_one_that_includes_it_back(self):
        self.assertIsNone(find_circle(self.uses))

    def test_each_folder_uses_only_the_folders_below_it(self):
        rank = {folder: n for n, folder in enumerate(self.folders)}
        upward = sorted("%s includes %s" % (self.where[(m, u)], u)
                        for m, used in self.uses.items() for u in used
                        if u.split("/")[0] in rank and rank[u.split("/")[0]] <= rank[m.split("/")[0]]
                        and u.split("/")[0] != m.split("/")[0])
        self.assertEqual(upward, [])

    def test_a_circle_is_found(self):
        self.assertEqual(find_circle({"a/x": {"a/y"}, "a/y": {"b/z"}, "b/z": {"a/x"}}),
                         ["a/x", "a/y", "b/z", "a/x"])
        self.assertIsNone(find_circle({"a/x": {"a/y"}, "a/y": set(), "b/z": {"a/x", "a/y"}}))


if __name__ == "__main__":
    SOURCE = sys.argv[1]
    unittest.main(argv=sys.argv[:1] + sys.argv[2:])
