"""Hostile and odd input typed and pasted through the interface of the real program: markup stays
text, an oversized paste is held to the field's limit, and scripts outside Chinese and Latin keep
their place across a save and a restart."""

import unittest

from tests.desktop.harness import (PANEL_TITLE, DesktopTest, open_quick_add, press, set_clipboard, visible_windows,
                                   wait_until)

QUICK_ADD_LIMIT = 200


class OddInput(DesktopTest):
    def test_markup_in_a_title_is_stored_as_text_and_runs_nothing(self):
        program = self.start_ready()
        # Were it run, the handler would hide the panel through the shell's bridge.
        hostile = ["<img src=x onerror=alert(1)>",
                   "<img src=x onerror=window.__PINLET_SHELL__.invoke('hide_main')>"]
        for title in hostile:
            program.add_todo(title)
        # Each row is drawn before the next line is typed: by the time a later to-do is stored,
        # an image error of the rows before would have run.
        program.add_todo("之后的待办")
        wait_until(lambda: set(hostile) | {"之后的待办"} <= set(self.titles()), what="the titles stored")
        self.assertEqual(visible_windows(PANEL_TITLE), [program.window])
        program.screenshot("markup-title")

    def test_a_huge_paste_into_quick_add_is_held_to_its_limit(self):
        self.start_ready()
        set_clipboard("长" * 10_000)
        open_quick_add()
        press("ctrl+v", "Return")
        wait_until(lambda: any(title.startswith("长") for title in self.titles()), what="the pasted to-do")
        self.assertEqual([t for t in self.titles() if t.startswith("长")], ["长" * QUICK_ADD_LIMIT])

    def test_emoji_right_to_left_and_combining_marks_survive_a_restart(self):
        program = self.start_ready()
        titles = ["🎉 生日派对 👨‍👩‍👧", "مرحبا بالعالم", "e\u0301te\u0301 cafe\u0301"]
        for title in titles:
            # Pasted: typing cannot enter joiners and combining marks one key at a time.
            set_clipboard(title)
            program.focus_composer()
            press("ctrl+v", "Return")
        wait_until(lambda: all(title in self.titles() for title in titles), what="the odd titles")
        program.process.terminate()
        self.assert_clean_exit(program)

        self.start_panel()
        self.assertCountEqual([t for t in self.titles() if t in titles], titles)


if __name__ == "__main__":
    unittest.main()
