"""Every text the window looks up for translation has a row in the English table
(resources/translations/zun_en.ts), apart from the few that are shown in Chinese in both
languages on purpose."""

import os
import re
import unittest
import xml.etree.ElementTree as ElementTree

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SOURCE_DIRS = ("src/ui", "src/app")
TABLE = "resources/translations/zun_en.ts"

# Looked up, but without a row, so both languages show the Chinese text.
SHOWN_IN_CHINESE = {"确认", "请选择主题"}

# Calls whose first argument is the text to look up, and those with a context before it.
LOOKUPS = {"zt", "tr", "qsTr", "QT_TR_NOOP", "QT_TR_NOOP_UTF8"}
LOOKUPS_WITH_CONTEXT = {"translate", "QT_TRANSLATE_NOOP", "QT_TRANSLATE_NOOP3"}

ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "0": "\0", "\\": "\\", '"': '"', "'": "'", "?": "?"}

TOKEN = re.compile(
    r"""(?P<comment>//[^\n]*|/\*.*?\*/)
      | (?:u8|[uUL])?R"(?P<delim>[^(\s]*)\((?P<raw>.*?)\)(?P=delim)"
      | (?:u8|[uUL])?"(?P<string>(?:[^"\\\n]|\\.)*)"
      | (?:u8|[uUL])?'(?:[^'\\\n]|\\.)*'
      | (?P<word>[A-Za-z_][A-Za-z0-9_]*)
      | (?P<punct>[(),])
      | \S""",
    re.S | re.X)


def unescape(body):
    return re.sub(r"\\(.)", lambda m: ESCAPES.get(m.group(1), m.group(0)), body)


def tokens(text):
    """Words, punctuation and string literals (adjacent ones joined), without comments."""
    out = []
    for m in TOKEN.finditer(text):
        if m.group("comment") is not None:
            continue
        if m.group("raw") is not None or m.group("string") is not None:
            value = m.group("raw") if m.group("raw") is not None else unescape(m.group("string"))
            if out and out[-1][0] == "string":
                out[-1] = ("string", out[-1][1] + value)
            else:
                out.append(("string", value))
        elif m.group("word"):
            out.append(("word", m.group("word")))
        else:
            out.append(("punct", m.group(0)))
    return out


def arguments(toks, start):
    """The arguments of the call whose "(" is at `start`, each a list of tokens."""
    args, current, depth = [], [], 0
    for kind, value in toks[start + 1:]:
        if kind == "punct" and value == "(":
            depth += 1
        elif kind == "punct" and value == ")":
            if depth == 0:
                args.append(current)
                return args
            depth -= 1
        elif kind == "punct" and value == "," and depth == 0:
            args.append(current)
            current = []
            continue
        current.append((kind, value))
    return args


def looked_up_texts(text):
    """The literal texts that a source looks up for translation."""
    found = []
    toks = tokens(text)
    for i, (kind, value) in enumerate(toks[:-1]):
        if kind != "word" or toks[i + 1] != ("punct", "("):
            continue
        args = arguments(toks, i + 1)
        if value in LOOKUPS and args:
            text_arg = args[0]
        elif value in LOOKUPS_WITH_CONTEXT and len(args) >= 2 and args[0] and \
                args[0][0][0] == "string":
            text_arg = args[1]
        else:
            continue
        # A choice between texts ("a" if ... else "b") names each of them.
        found += [v for k, v in text_arg if k == "string"]
    return found


def table_rows():
    rows = {}
    for message in ElementTree.parse(os.path.join(ROOT, TABLE)).getroot().iter("message"):
        translation = message.find("translation")
        finished = translation is not None and translation.get("type") not in (
            "unfinished", "vanished", "obsolete")
        rows[message.findtext("source")] = finished and bool(translation.text)
    return rows


def sources():
    for folder in SOURCE_DIRS:
        for base, _, names in os.walk(os.path.join(ROOT, folder)):
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(base, name)
                    with open(path, encoding="utf-8") as f:
                        yield os.path.relpath(path, ROOT), f.read()


class ScannerTest(unittest.TestCase):
    def test_finds_the_texts_of_every_form_of_lookup(self):
        snippet = r'''
            // zt("在注释里") is not a lookup
            label->setText(zt("保存"));
            intro->setText(zt("第一句。"
                              "第二句。"));
            heading->setText(zt(title.isEmpty() ? "新增配置" : title.toUtf8().constData()));
            static const char* kNames[] = {QT_TR_NOOP("甲"), QT_TRANSLATE_NOOP("zun", "乙")};
            QCoreApplication::translate("zun", "丙\"引号\"");
            painter.translate(margin, margin);
            tip->setText(tr(R"(原样)"));
            const char* other = "不是查找";
        '''
        self.assertEqual(looked_up_texts(snippet),
                         ["保存", "第一句。第二句。", "新增配置", "甲", "乙", '丙"引号"', "原样"])


class TranslationTableTest(unittest.TestCase):
    def test_every_looked_up_text_has_an_english_row(self):
        rows = table_rows()
        missing, scanned = [], 0
        for path, text in sources():
            for key in looked_up_texts(text):
                scanned += 1
                if key and key not in SHOWN_IN_CHINESE and not rows.get(key):
                    missing.append(f"{path}: {key}")
        self.assertGreater(scanned, 0, "no lookups found: the scanner no longer sees them")
        self.assertEqual(missing, [], f"texts without a finished row in {TABLE}")


if __name__ == "__main__":
    unittest.main()
