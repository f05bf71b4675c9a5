"""The file map of docs/architecture.md stays true: every folder of src/ui is named there, every
folder named there exists, and the window's state includes no widget."""

import os
import re
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DOC = os.path.join(ROOT, "docs", "architecture.md")
MAP_MARK = "<!-- The file map:"


def mapped_folders():
    with open(DOC, encoding="utf-8") as f:
        text = f.read()
    after = text[text.index(MAP_MARK):]
    block = re.search(r"```\n(.*?)```", after, re.S).group(1)
    return {line.split()[0].rstrip("/") for line in block.splitlines() if line.strip()}


def ui_folders():
    base = os.path.join(ROOT, "src")
    return {os.path.relpath(d, base) for d, _, _ in os.walk(os.path.join(base, "ui"))} - {"ui"}


class ArchitectureTest(unittest.TestCase):
    def test_the_file_map_names_every_room_and_only_rooms(self):
        mapped, real = mapped_folders(), ui_folders()
        self.assertEqual(sorted(real - mapped), [], "folders of src/ui missing from the map")
        self.assertEqual(sorted(mapped - real), [], "folders in the map that do not exist")

    def test_the_state_includes_no_widget(self):
        widgets = re.compile(r'#include\s+[<"](Qt(Widgets|Gui)/|Q(Widget|Application|Dialog|'
                             r'FileDialog|Painter|Color|Font|Label|PushButton)\b)|'
                             r'#include\s+"ui/(?!state/)')
        folder = os.path.join(ROOT, "src", "ui", "state")
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    self.assertIsNone(widgets.search(line), f"{name}:{number}: {line.strip()}")


if __name__ == "__main__":
    unittest.main()
