#!/usr/bin/env python3
"""Checks the user guide resources/help/help.htm against the program's sources.

The guide must be well-formed plain HTML (every non-void tag closed in order,
no script, nothing fetched from the web), its links inside the page must have
targets, its pictures must be PNG files beside it with alt text, and it must
show every message text the program defines, read here from the C++ sources.
"""

import html
import os
import re
import sys
import unittest
from html.parser import HTMLParser

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HELP_DIR = os.path.join(ROOT, "resources", "help")
HELP = os.path.join(HELP_DIR, "help.htm")

VOID_TAGS = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
             "track", "wbr"}
# Tags whose text starts or ends a line of the page's text.
BLOCK_TAGS = {"address", "blockquote", "br", "dd", "div", "dl", "dt", "h1", "h2", "h3", "h4", "h5", "h6", "hr",
              "li", "ol", "p", "pre", "table", "td", "th", "tr", "ul", "title", "body", "head", "html"}

# The box texts outside codec/messages.h: file -> names of the constants.
NAMED_CONSTANTS = {
    "window/convert.cpp": ["kFontWarning", "kDisableDialogsQuestion", "kUnsavedEpaOnClose", "kUnsavedBmpOnClose",
                           "kStillUnsaved", "kDamagedProgram", "k256ColourLogo"],
    "window/panels.cpp": ["kBmpNotSaved", "kEpaNotSaved"],
    "lifecycle/uninstalform.cpp": ["kProceed", "kThanks", "kErrorsHead", "kErrorsTail"],
    "lifecycle/startup.cpp": ["kCopyNotStarted"],
}

# Marks where the page's text breaks into a new line (block tags, <br>, lines of <pre>).
LINE_BREAK = "\x00"
STRING_LITERAL = r'"(?:[^"\\\n]|\\.)*"'
CONSTANT = re.compile(r'constexpr\s+char\s+(\w+)\s*\[\s*\]\s*=\s*((?:' + STRING_LITERAL + r'\s*)+);')
C_ESCAPES = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "'": "'", "\\": "\\", "?": "?", "0": "\0"}


def read(relative):
    with open(os.path.join(ROOT, relative), encoding="utf-8") as f:
        return f.read()


def decode_literal(body):
    """The text of a C string literal's body (without its quotes)."""
    out = []
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        nxt = body[i + 1]
        if nxt not in C_ESCAPES:
            raise ValueError("unexpected escape \\%s in %r" % (nxt, body))
        out.append(C_ESCAPES[nxt])
        i += 2
    return "".join(out)


def decode_concatenation(literals):
    return "".join(decode_literal(m[1:-1]) for m in re.findall(STRING_LITERAL, literals))


def constants_in(relative):
    """name -> decoded text of every `constexpr char name[] = "..." ...;` in the file."""
    source = read(relative)
    found = {name: decode_concatenation(literals) for name, literals in CONSTANT.findall(source)}
    declared = re.findall(r'constexpr\s+char\s+(\w+)\s*\[', source)
    missing = [name for name in declared if name not in found]
    if missing:
        raise AssertionError("%s: could not parse the constants %s" % (relative, missing))
    return found


def first_literals(relative, call):
    """The first string literal of every call `call(...)` in the file, decoded."""
    source = read(relative)
    pattern = re.compile(re.escape(call) + r'\(\s*(?:std::string\(\s*)?(' + STRING_LITERAL + ')')
    return [decode_literal(m[1:-1]) for m in pattern.findall(source)]


def message_lines(text):
    """The lines a box shows for `text`, each as its fixed pieces in order: the
    pieces between the places where a file name ("%s") goes."""
    lines = re.split(r"\r\n|\n\r|\r|\n", text)
    result = []
    for line in lines:
        pieces = [p.strip() for p in line.split("%s")]
        pieces = [" ".join(p.split()) for p in pieces if p.strip()]
        if pieces:
            result.append(pieces)
    return result


def line_pattern(pieces):
    # A file name stands between two pieces: a short run of characters.
    return re.compile(r".{1,80}?".join(re.escape(p) for p in pieces))


class GuideParser(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.errors = []
        self.ids = []
        self.hrefs = []
        self.images = []
        self.tags = []
        self.text = []
        self.pre = 0

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.tags.append((tag, a))
        if "id" in a:
            self.ids.append(a["id"])
        if tag == "a" and "name" in a:
            self.ids.append(a["name"])
        if "href" in a:
            self.hrefs.append(a["href"])
        if tag == "img":
            self.images.append(a)
        if tag in BLOCK_TAGS:
            self.text.append(LINE_BREAK)
        if tag == "pre":
            self.pre += 1
        if tag not in VOID_TAGS:
            self.stack.append((tag, self.getpos()))

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID_TAGS:
            self.stack.pop()
            self.errors.append("line %d: <%s/> is not a void tag" % (self.getpos()[0], tag))

    def handle_endtag(self, tag):
        if tag in BLOCK_TAGS:
            self.text.append(LINE_BREAK)
        if tag == "pre" and self.pre > 0:
            self.pre -= 1
        if tag in VOID_TAGS:
            self.errors.append("line %d: end tag </%s> of a void tag" % (self.getpos()[0], tag))
            return
        if not self.stack:
            self.errors.append("line %d: </%s> closes nothing" % (self.getpos()[0], tag))
            return
        open_tag, where = self.stack[-1]
        if open_tag != tag:
            self.errors.append("line %d: </%s> but <%s> of line %d is open" % (self.getpos()[0], tag, open_tag,
                                                                               where[0]))
            return
        self.stack.pop()

    def handle_data(self, data):
        # A line break in the source is a space, except inside <pre>.
        self.text.append(data.replace("\n", LINE_BREAK) if self.pre else data)


def parse_guide():
    with open(HELP, encoding="utf-8") as f:
        source = f.read()
    parser = GuideParser()
    parser.feed(source)
    parser.close()
    return source, parser


def normalised_lines(parser):
    """The page's text, one entry per line, whitespace collapsed."""
    text = html.unescape("".join(parser.text))
    return [" ".join(line.split()) for line in text.split(LINE_BREAK) if line.strip()]


def all_messages():
    """(where, text) of every box text the program defines."""
    messages = []
    codec = constants_in("codec/messages.h")
    # The two-colour texts end with "[": the cell's column and row follow,
    # then kBlockTail, so that the box reads "... block [3,2]. " and a
    # second line. The cell numbers stand where "%s" stands.
    tail = codec.pop("kBlockTail")
    blocks = [name for name, text in codec.items() if text.endswith("[")]
    if len(blocks) != 2:
        raise AssertionError("codec/messages.h: expected two block texts ending in '[', found %s" % blocks)
    for name, text in sorted(codec.items()):
        if name in blocks:
            text = text + "%s" + tail
        messages.append(("codec/messages.h " + name, text))
    for relative, names in NAMED_CONSTANTS.items():
        found = constants_in(relative)
        for name in names:
            if name not in found:
                raise AssertionError("%s: constant %s not found" % (relative, name))
            messages.append(("%s %s" % (relative, name), found[name]))
    # The lines of the uninstaller's error list, and the steps it names.
    for text in first_literals("lifecycle/uninstalform.cpp", "AddError"):
        messages.append(("lifecycle/uninstalform.cpp AddError", text))
    source = read("lifecycle/uninstalform.cpp")
    steps = [decode_literal(s[1:-1]) for s in re.findall(r'\bstep\s*=\s*(' + STRING_LITERAL + r')\s*;', source)]
    steps = [s for s in steps if s]
    for step in steps:
        messages.append(("lifecycle/uninstalform.cpp step", "Stopped while " + step))
    # Texts the program shows in its error box (stop sign).
    for text in re.findall(r'SystemMessage\(GetLastError\(\),\s*(' + STRING_LITERAL + r')\)',
                           read("lifecycle/startup.cpp")):
        messages.append(("lifecycle/startup.cpp", decode_literal(text[1:-1])))
    for text in re.findall(r'std::string\((' + STRING_LITERAL + r')\)\s*\+\s*path', read("codec/file_output.cpp")):
        messages.append(("codec/file_output.cpp", decode_literal(text[1:-1])))
    for text in first_literals("platform/registry.cpp", "RegistryError"):
        messages.append(("platform/registry.cpp", text))
    return messages, steps


class HelpGuideTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.source, cls.parser = parse_guide()
        cls.lines = normalised_lines(cls.parser)

    def test_well_formed(self):
        errors = list(self.parser.errors)
        for tag, where in self.parser.stack:
            errors.append("<%s> of line %d is never closed" % (tag, where[0]))
        self.assertEqual(errors, [], "help.htm is not well-formed:\n" + "\n".join(errors))
        self.assertTrue(self.source.lstrip().lower().startswith("<!doctype html>"), "help.htm lacks <!DOCTYPE html>")
        tags = [t for t, _ in self.parser.tags]
        for needed in ("html", "head", "title", "body", "h1"):
            self.assertIn(needed, tags, "help.htm has no <%s>" % needed)

    def test_ids_are_unique(self):
        seen, doubled = set(), set()
        for i in self.parser.ids:
            (doubled if i in seen else seen).add(i)
        self.assertEqual(sorted(doubled), [], "ids used twice")

    def test_every_local_link_has_a_target(self):
        local = [h[1:] for h in self.parser.hrefs if h.startswith("#")]
        self.assertGreaterEqual(len(local), 20, "the table of contents should link to the sections")
        missing = sorted(set(h for h in local if h not in self.parser.ids))
        self.assertEqual(missing, [], "links to ids that do not exist: %s" % missing)
        others = [h for h in self.parser.hrefs if not h.startswith("#")]
        self.assertEqual(others, [], "links that leave the page")

    def test_table_of_contents_covers_every_section(self):
        targets = set(h[1:] for h in self.parser.hrefs if h.startswith("#"))
        sections = [a.get("id") for t, a in self.parser.tags if t in ("h2", "h3") and a.get("id")]
        headings = [t for t, _ in self.parser.tags if t in ("h2", "h3")]
        self.assertEqual(len(sections), len(headings), "every h2 and h3 needs an id")
        unlinked = [s for s in sections if s not in targets]
        self.assertEqual(unlinked, [], "sections the contents do not link to")

    def test_images_are_png_files_beside_the_guide(self):
        self.assertGreaterEqual(len(self.parser.images), 5, "the guide should show the program's windows")
        problems = []
        for image in self.parser.images:
            src = image.get("src", "")
            if not image.get("alt", "").strip():
                problems.append("%s: no alt text" % src)
            if not src or "/" in src or "\\" in src or ":" in src:
                problems.append("%r: not a file beside help.htm" % src)
                continue
            path = os.path.join(HELP_DIR, src)
            if not os.path.isfile(path):
                problems.append("%s: missing" % src)
                continue
            with open(path, "rb") as f:
                if f.read(8) != b"\x89PNG\r\n\x1a\n":
                    problems.append("%s: not a PNG file" % src)
            if os.path.getsize(path) > 100 * 1024:
                problems.append("%s: larger than 100 KB" % src)
        self.assertEqual(problems, [], "\n".join(problems))

    def test_every_file_beside_the_guide_is_used(self):
        # Everything in the folder is shipped beside the program.
        used = set(image.get("src") for image in self.parser.images)
        extra = sorted(name for name in os.listdir(HELP_DIR) if name != "help.htm" and name not in used)
        self.assertEqual(extra, [], "files in resources/help that help.htm does not show")

    def test_nothing_external_and_no_script(self):
        tags = [t for t, _ in self.parser.tags]
        for banned in ("script", "iframe", "object", "embed", "link", "applet"):
            self.assertFalse(banned in tags, "help.htm must not use <%s>" % banned)
        for tag, attrs in self.parser.tags:
            for name, value in attrs.items():
                value = value or ""
                self.assertFalse(name.startswith("on"), "event handler %s on <%s>" % (name, tag))
                self.assertNotRegex(value.strip().lower(), r"^(https?:|//|javascript:|file:)",
                                    "<%s %s=%r> points outside" % (tag, name, value))
        self.assertNotRegex(self.source.lower(), r"url\s*\(|@import|@font-face", "style sheet fetches files")

    def test_every_message_appears(self):
        messages, _ = all_messages()
        self.assertGreaterEqual(len(messages), 40, "too few message texts read from the sources")
        missing = []
        for where, message in messages:
            for pieces in message_lines(message):
                pattern = line_pattern(pieces)
                if not any(pattern.search(line) for line in self.lines):
                    missing.append("%s: %s" % (where, " ... ".join(pieces)))
        self.assertEqual(missing, [], "message lines missing from help.htm:\n  " + "\n  ".join(missing))

    def test_multi_line_messages_keep_their_line_breaks(self):
        # Two lines of one box must not be run together on one line of the guide.
        messages, _ = all_messages()
        joined = []
        for where, message in messages:
            lines = message_lines(message)
            for first, second in zip(lines, lines[1:]):
                together = line_pattern(first[:-1] + [first[-1] + " " + second[0]] + second[1:])
                if any(together.search(line) for line in self.lines):
                    joined.append("%s: %r / %r" % (where, first[-1], second[0]))
        self.assertEqual(joined, [], "lines run together:\n  " + "\n  ".join(joined))

    def test_uninstaller_steps_were_read(self):
        _, steps = all_messages()
        self.assertGreaterEqual(len(steps), 5, "the uninstaller's step names were not found")


class MessageReadingTest(unittest.TestCase):
    """The readers above, on texts whose answer is known."""

    def test_decode(self):
        self.assertEqual(decode_literal(r'a\"b\\c\r\nd'), 'a"b\\c\r\nd')
        self.assertEqual(decode_concatenation('"ab" "cd\\n"'), "abcd\n")
        with self.assertRaises(ValueError):
            decode_literal(r"\q")

    def test_lines_and_pieces(self):
        self.assertEqual(message_lines('Too small image "%s"!\r\nBitmap must be'),
                         [['Too small image "', '"!'], ["Bitmap must be"]])
        self.assertEqual(message_lines("head.\n\rtail\r\n\r\nend"), [["head."], ["tail"], ["end"]])
        self.assertEqual(message_lines("]. \r\nSee Help"), [["]."], ["See Help"]])
        self.assertTrue(line_pattern(['"', '": file access error!']).search('"logo.bmp": file access error!'))
        self.assertFalse(line_pattern(['"', '": file access error!']).search('file access error!'))

    def test_constants_of_messages_h(self):
        found = constants_in("codec/messages.h")
        self.assertEqual(found["kReallySure"], "Are you REALY sure?")
        self.assertIn("\n\r", found["kBitmapNoEpa1"])  # joined from two literals
        self.assertTrue(found["kBitmapNoEpa1"].endswith("See Help for details."))

    def test_missing_line_is_reported(self):
        parser = GuideParser()
        parser.feed("<p>There is older BMP\npicture. Overwrite?</p><p>Are you sure?<br>Yes</p><pre>a\nb</pre>")
        lines = normalised_lines(parser)
        self.assertEqual(lines, ["There is older BMP picture. Overwrite?", "Are you sure?", "Yes", "a", "b"])
        pattern = line_pattern(message_lines("Are you REALY sure?")[0])
        self.assertFalse(any(pattern.search(line) for line in lines))
        pattern = line_pattern(message_lines("There is older BMP picture. Overwrite?")[0])
        self.assertTrue(any(pattern.search(line) for line in lines))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:], verbosity=2)
