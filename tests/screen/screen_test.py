#!/usr/bin/env python3
"""The windows of vexillor.exe as they stand on the X screen, at rest and after
each transition a person goes through: start, message boxes, a picture shown
and its panel grown, a hint balloon, a file dialog, a hand-over that restores
the minimized program, dragging a panel and the main window.

Run by ctest in the Windows 64-bit build:
  VEXILLOR_EXE=.../vexillor.exe VEXILLOR_SCREEN_PREFIX=.../screen-prefix \
  VEXILLOR_SCREEN_ARTIFACTS=.../screen-artifacts python3 screen_test.py
"""

import os
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xscreen  # noqa: E402
from xscreen import STANDARD_COLORS, inset  # noqa: E402

MAIN_TITLE = "Vexillor (ver.1.50)"
MAIN_CLIENT = (481, 290)

session = None


def setUpModule():
    global session
    session = xscreen.Session(os.environ["VEXILLOR_EXE"], os.environ["VEXILLOR_SCREEN_PREFIX"],
                              os.environ.get("VEXILLOR_SCREEN_ARTIFACTS", "screen-artifacts"))


def tearDownModule():
    if session is not None:
        session.close()


# ---- fixtures -------------------------------------------------------------------

def big_band_index(x, y):
    """640 x 480: sixteen upright bands of 40 pixels above, eight lying bands
    of 30 pixels below."""
    return (x // 40) % 16 if y < 240 else ((y - 240) // 30 + 3) % 16


def small_cell_index(x, y):
    """136 x 126: one colour per 8 x 14 cell."""
    return (x // 8 + 2 * (y // 14) + 1) % 16


class ScreenTest(unittest.TestCase):
    """Starts each test with no program running; ends it by stopping Wine."""

    def setUp(self):
        self.s = session
        self.colors = session.system_colors
        self.face = self.colors["ButtonFace"]

    def tearDown(self):
        self.s.stop_program()

    # ---- where things are ------------------------------------------------------

    def frame_of(self, main):
        """Border width and caption height of the program's windows, told by
        the main window's outer size around its fixed client size."""
        width = main.rect[2] - main.rect[0]
        height = main.rect[3] - main.rect[1]
        border = (width - MAIN_CLIENT[0]) // 2
        return border, height - MAIN_CLIENT[1] - border

    def client_origin(self, window, main):
        border, caption = self.frame_of(main)
        return window.left + border, window.top + caption

    def client_rect(self, main, left, top, right, bottom):
        """A rectangle given in the main window's client coordinates, on the screen."""
        x, y = self.client_origin(main, main)
        return (x + left, y + top, x + right, y + bottom)

    # ---- what a person checks --------------------------------------------------

    def assert_not_black(self, frame, window, most=0.25):
        """The window is drawn: not a black area (a little black text is fine)."""
        black = frame.share(window.rect, (0, 0, 0))
        self.assertLess(black, most, "%r is %.0f%% black" % (window, 100 * black))
        return True

    def assert_main_window_drawn(self, frame, main, active=None):
        self.assert_not_black(frame, main)
        client = self.client_rect(main, 0, 0, *MAIN_CLIENT)
        self.assertGreater(frame.share(client, self.face), 0.6, "main window face colour")
        # Group captions in their colours, labels in theirs.
        self.assertGreater(frame.count(self.client_rect(main, 164, 0, 317, 16), (255, 0, 0)), 20,
                           "red ' Control Panel ' caption")
        self.assertGreater(frame.count(self.client_rect(main, 4, 202, 257, 218), (128, 0, 0)), 15,
                           "maroon ' Operate ' caption")
        self.assertGreater(frame.count(self.client_rect(main, 268, 202, 477, 218), (0, 128, 128)), 15,
                           "teal ' Options ' caption")
        self.assertGreater(frame.count(self.client_rect(main, 12, 160, 150, 182), (0, 0, 255)), 15,
                           "blue 'Loaded :' label")
        if active is not None:
            border, caption = self.frame_of(main)
            bar = (main.rect[0] + border, main.rect[1] + border, main.rect[2] - border,
                   main.rect[1] + caption - 2)
            title = self.colors["ActiveTitle" if active else "InactiveTitle"]
            self.assertGreater(frame.share(bar, title, 8), 0.5,
                               "%s caption bar" % ("active" if active else "inactive"))
        return True

    def assert_panel_empty_and_drawn(self, frame, panel, main):
        self.assert_not_black(frame, panel)
        x, y = self.client_origin(panel, main)
        client = (x, y, x + 144, y + 135)
        self.assertGreater(frame.share(client, self.face), 0.8, "%s face colour" % panel.name)
        return True

    def assert_picture(self, frame, panel, main, width, height, index_at, points):
        """The picture's pixels where they belong: the image starts 4 pixels
        inside the panel's client area."""
        x0, y0 = self.client_origin(panel, main)
        x0 += 4
        y0 += 4
        for px, py in points:
            self.assertTrue(0 <= px < width and 0 <= py < height)
            want = STANDARD_COLORS[index_at(px, py)]
            got = frame.pixel(x0 + px, y0 + py)
            self.assertEqual(got, want, "picture pixel (%d, %d) at screen (%d, %d)"
                             % (px, py, x0 + px, y0 + py))
        return True

    def assert_box(self, frame, box, caption_active=True):
        """A message box as a person sees it: its caption bar, face, icon and
        buttons drawn."""
        self.assert_not_black(frame, box)
        left, top, right, bottom = box.rect
        border = 3
        caption = 22
        bar = (left + border, top + border, right - border, top + caption - 2)
        self.assertGreater(frame.share(bar, self.colors["ActiveTitle" if caption_active else "InactiveTitle"], 8),
                           0.5, "%r caption bar" % box)
        body = (left + border, top + caption, right - border, bottom - border)
        self.assertGreater(frame.share(body, self.face), 0.6, "%r face colour" % box)
        icon = (left + border, top + caption, left + border + 60, bottom - 40)
        colored = sum(n for c, n in frame.colors(icon).items() if max(c) - min(c) > 60)
        self.assertGreater(colored, 60, "%r icon" % box)
        buttons = (left + border, bottom - 40, right - border, bottom - border)
        self.assertGreater(frame.count(buttons, self.colors["ButtonText"]), 15, "%r button captions" % box)
        self.assertGreater(frame.count(buttons, self.colors["ButtonShadow"], 4)
                           + frame.count(buttons, self.colors["ButtonDkShadow"], 4), 40,
                           "%r button edges" % box)
        return True

    def open_big_picture(self):
        """Starts the program with a 640 x 480 bitmap and answers its three
        boxes with the keyboard; returns the main window and the BMP panel."""
        path = self.s.file("big.bmp", xscreen.bitmap_4bit(640, 480, big_band_index))
        self.s.start(path)
        for title in ("Warning", "Warning", "Information"):
            self.s.wait_window(title)
            time.sleep(0.5)
            self.s.key("Return")
            self.s.wait_no_window(title) if title == "Information" else time.sleep(0.5)
        main = self.s.wait_window(MAIN_TITLE)
        panel = self.s.wait_window("BMP panel")
        deadline = time.monotonic() + 20
        while panel.rect[2] - panel.rect[0] < 640 and time.monotonic() < deadline:
            time.sleep(0.25)
            panel = self.s.wait_window("BMP panel")
        return main, panel

    BIG_POINTS = [(20 + 40 * k, 120) for k in range(16)] + [(300 + 20 * k, 255 + 30 * k) for k in range(8)]

    # ---- the transitions ---------------------------------------------------------

    def test_first_run_dialog_then_main_window(self):
        self.s.mark_first_run_done(False)
        # Whatever happens here, the other tests start past the first run.
        self.addCleanup(self.s.mark_first_run_done)
        self.s.start()
        # The dialog carries the program's title too; it is the small one.
        def small(w):
            return w.rect[2] - w.rect[0] < 400

        def large(w):
            return not small(w)

        setup = self.s.wait_window(MAIN_TITLE, where=small)
        self.assertIsNone(self.s.window("BMP panel"), "the panels come after the dialog")
        # 279 x 140 client area, centred on the screen.
        self.assertAlmostEqual((setup.rect[0] + setup.rect[2]) / 2, xscreen.SCREEN_WIDTH / 2, delta=1)
        self.assertAlmostEqual((setup.rect[1] + setup.rect[3]) / 2, xscreen.SCREEN_HEIGHT / 2, delta=1)
        border = (setup.rect[2] - setup.rect[0] - 279) // 2
        caption = setup.rect[3] - setup.rect[1] - 140 - border
        x0, y0 = setup.left + border, setup.top + caption

        def dialog_drawn(f):
            self.assert_not_black(f, setup)
            client = (x0, y0, x0 + 279, y0 + 140)
            self.assertGreater(f.share(client, self.face), 0.7, "dialog face")
            # The two ticks (check boxes at 8,48 and 8,72) and the labels' text.
            for top in (48, 72):
                box = (x0 + 8, y0 + top, x0 + 8 + 17, y0 + top + 17)
                self.assertGreater(f.count(box, self.colors["ButtonText"]), 8, "tick in the box at %d" % top)
            self.assertGreater(f.count((x0 + 8, y0 + 8, x0 + 220, y0 + 40), self.colors["ButtonText"]), 100,
                               "the two lines of text")
            # The button's picture: its green arrow.
            button = (x0 + 176, y0 + 112, x0 + 273, y0 + 137)
            self.assertGreater(sum(n for c, n in f.colors(button).items() if c[1] > 100 and c[0] < 60 and c[2] < 60),
                               5, "the green arrow of Run Program !")
            return True

        self.s.wait_for("first-run dialog", dialog_drawn)
        self.s.click(x0 + 176 + 60, y0 + 112 + 12)
        main = self.s.wait_window(MAIN_TITLE, where=large)
        self.s.wait_no_window(MAIN_TITLE, where=small)
        self.s.wait_for("main window after the first-run dialog", lambda f: self.assert_main_window_drawn(f, main))

    def test_uninstaller_window_while_it_removes(self):
        # An installation of its own inside the prefix, removed as a user
        # does: the installed copy starts its temporary copy, which removes
        # it and schedules only itself in wininit.ini (never the build's own
        # program, which the next start of the prefix would then delete).
        install = os.path.join(self.s.prefix, "drive_c", "Logo Tools")
        os.makedirs(install, exist_ok=True)
        shutil.copyfile(self.s.exe, os.path.join(install, "vexillor.exe"))
        for name in ("help.htm", "uninstall.exe"):
            with open(os.path.join(install, name), "w") as f:
                f.write("x")
        self.s.wine(["reg", "add", "HKCU\\Software\\Vexillor", "/v", "Path", "/d",
                     "C:\\Logo Tools\\vexillor.exe", "/f"])
        self.addCleanup(self.s.mark_first_run_done)
        self.s.start_program("C:\\Logo Tools\\vexillor.exe", "uninstall")
        try:
            window = self.s.wait_window("Vexillor UnInstaller")
        except AssertionError:
            # Once in a full run no window came at all (the screen empty;
            # this test alone and the whole suite passed every time before
            # and after). The installed copy starts its temporary copy at
            # once, and Wine now and then fails a process start inside itself
            # while another process of the prefix is starting (the process
            # tests meet it as ERROR_INTERNAL_ERROR): the same step once more.
            self.s.start_program("C:\\Logo Tools\\vexillor.exe", "uninstall")
            window = self.s.wait_window("Vexillor UnInstaller")
        border = 3
        caption = window.rect[3] - window.rect[1] - 141 - border
        x0, y0 = window.left + border, window.top + caption
        gauge = (x0 + 2, y0 + 119 + 2, x0 + 428, y0 + 139)
        blue = (0, 0, 255)

        def at_rest(f):
            self.assert_not_black(f, window)
            self.assertGreater(f.count((x0 + 8, y0 + 8, x0 + 81, y0 + 113), (255, 0, 0)), 40,
                               "red caption and picture of the button")
            self.assertGreater(f.count((x0 + 96, y0 + 8, x0 + 420, y0 + 115), self.colors["ButtonText"]), 300,
                               "the six labels")
            self.assertEqual(f.count(gauge, blue), 0, "the gauge starts empty")
            return True

        self.s.wait_for("uninstaller window at rest", at_rest)
        self.s.click(x0 + 44, y0 + 60)
        self.s.wait_window("Confirm")
        self.s.key("Return")  # Yes
        # Midway the gauge fills with blue, left to right.
        self.s.wait_for("the gauge filling while the steps run", lambda f: (
            0 < f.count(gauge, blue) < 0.9 * (gauge[2] - gauge[0]) * (gauge[3] - gauge[1])), timeout=10)

        def finished(f):
            self.assertGreater(f.share(gauge, blue), 0.9, "the gauge full")
            return True

        self.s.wait_window("Confirm")
        self.s.wait_for("the gauge full under the final message", finished)
        self.s.key("Return")
        self.s.wait_no_window("Vexillor UnInstaller")
        self.assertFalse(os.path.exists(install), "the installation is gone")

    def about_origin(self, box):
        """The screen position of the About box's 319 x 208 client area."""
        border = (box.rect[2] - box.rect[0] - 319) // 2
        caption = box.rect[3] - box.rect[1] - 208 - border
        return box.left + border, box.top + caption

    def assert_about_box(self, f, box):
        """The whole About box drawn as it should be: nothing lies over it."""
        bx, by = self.about_origin(box)
        links = (bx + 272, by + 81, bx + 309, by + 122)  # the four link pictures
        self.assert_not_black(f, box)
        self.assertGreater(f.share((bx, by, bx + 319, by + 208), self.face), 0.6, "face colour")
        self.assertEqual(f.count(links, (255, 0, 255)), 0, "no fuchsia around the envelopes")
        self.assertEqual(f.count((bx + 292, by + 82, bx + 308, by + 122), (255, 255, 255)), 0,
                         "no white around the globes")
        self.assertGreater(f.count(links, self.face), 200, "the background shows around the pictures")
        self.assertGreater(f.count(links, (0, 0, 0)), 40, "the envelopes' outlines")
        self.assertGreater(f.count((bx + 48, by + 82, bx + 250, by + 124), (0, 0, 0xA0)), 30,
                           "the dark blue credit lines")
        return True

    def test_about_box_over_the_grown_panel_and_after_it_closes(self):
        # The About box is a modal form: it must open on top of a panel grown
        # over the main window, and the panel must be back on top after OK.
        main, panel = self.open_big_picture()
        self.s.wait_for("picture in the grown BMP panel", lambda f: (
            self.assert_picture(f, panel, main, 640, 480, big_band_index, self.BIG_POINTS)))
        self.s.key("alt+a")  # the main window's About button
        box = self.s.wait_window("About ...")
        self.s.pointer(xscreen.SCREEN_WIDTH - 1, xscreen.SCREEN_HEIGHT - 1)
        self.s.wait_for("About box whole over the BMP panel", lambda f: self.assert_about_box(f, box))
        self.s.key("alt+o")
        self.s.wait_no_window("About ...")
        self.s.wait_for("picture again where the About box was, the panel above the main window", lambda f: (
            self.assert_picture(f, panel, main, 640, 480, big_band_index, self.BIG_POINTS)))

    def test_about_box(self):
        self.s.start()
        main = self.s.wait_window(MAIN_TITLE)
        self.s.wait_for("main window at start", lambda f: self.assert_main_window_drawn(f, main))
        # About: Operate group at 4,208, its button at 168,20, 67 x 45.
        x, y = self.client_origin(main, main)
        self.s.click(x + 4 + 168 + 33, y + 208 + 20 + 22)
        box = self.s.wait_window("About ...")
        self.s.pointer(xscreen.SCREEN_WIDTH - 1, xscreen.SCREEN_HEIGHT - 1)
        bx, by = self.about_origin(box)
        self.s.wait_for("About box", lambda f: self.assert_about_box(f, box))
        # Under the pointer the download link turns red.
        label = (bx + 48, by + 136, bx + 213, by + 154)
        self.assertEqual(self.s.frame().count(label, (255, 0, 0)), 0)
        self.s.pointer(bx + 60, by + 143)
        time.sleep(0.2)
        self.s.pointer(bx + 62, by + 144)
        self.s.wait_for("the link red under the pointer", lambda f: f.count(label, (255, 0, 0)) > 20, timeout=5)
        self.s.key("alt+o")  # OK: a speed button takes no focus, its letter presses it
        self.s.wait_no_window("About ...")

    def test_start_main_window_and_panels_at_rest(self):
        self.s.start()
        main = self.s.wait_window(MAIN_TITLE)
        bmp = self.s.wait_window("BMP panel")
        epa = self.s.wait_window("EPA panel")
        self.s.wait_for("main window and panels at start", lambda f: (
            self.assert_main_window_drawn(f, main, active=True)
            and self.assert_panel_empty_and_drawn(f, bmp, main)
            and self.assert_panel_empty_and_drawn(f, epa, main)))
        # The panels stand against both sides of the main window.
        self.assertEqual(bmp.rect[2], main.rect[0])
        self.assertEqual(epa.rect[0], main.rect[2])

    def test_message_box_up_and_after_it_closes(self):
        path = self.s.file("wide.bmp", xscreen.bitmap_4bit(640, 480, big_band_index))
        self.s.start(path)
        box = self.s.wait_window("Warning")
        main = self.s.wait_window(MAIN_TITLE)
        self.s.wait_for("warning box over the main window", lambda f: (
            self.assert_box(f, box) and self.assert_not_black(f, main)))
        # Around the box the main window stays drawn, its caption inactive.
        frame = self.s.frame()
        self.assert_not_black(frame, main)
        border, caption = self.frame_of(main)
        self.assertGreater(frame.share((main.rect[0] + border, main.rect[1] + border, main.rect[2] - border,
                                        main.rect[1] + caption - 2), self.colors["InactiveTitle"], 8), 0.5)
        # No: the bitmap is refused, the box goes and the main window shows
        # again where it was.
        self.s.key("Escape")
        self.s.wait_no_window("Warning")
        self.s.wait_for("main window after the box closed", lambda f: (
            self.assert_main_window_drawn(f, main, active=True)
            and f.share(inset(box.rect, -2), self.face) > 0.6))

    def test_picture_shown_and_panel_grown_over_main_window(self):
        main, panel = self.open_big_picture()
        self.assertEqual(panel.rect[2] - panel.rect[0], 640 + 8 + 6)
        self.assertEqual(panel.rect[3] - panel.rect[1], 480 + 8 + 26)
        # The panel stays on top of the main window, as on Windows: the
        # picture shows over the main window's rectangle too.
        self.s.wait_for("picture in the grown BMP panel", lambda f: (
            self.assert_picture(f, panel, main, 640, 480, big_band_index, self.BIG_POINTS)))
        x0, y0 = self.client_origin(panel, main)
        inside_main = [(x - x0 - 4, y - y0 - 4) for x, y in
                       ((main.rect[0] + 40, main.rect[1] + 60), (main.rect[0] + 300, main.rect[1] + 200))]
        # Waited for as well: a hint balloon the pointer calls up may lie over
        # a point for a while (seen once, in its pale yellow).
        self.s.wait_for("picture over the main window's rectangle", lambda f: (
            self.assert_picture(f, panel, main, 640, 480, big_band_index, inside_main)))

    def test_hint_balloon(self):
        self.s.start()
        main = self.s.wait_window(MAIN_TITLE)
        self.s.wait_for("main window at start", lambda f: self.assert_main_window_drawn(f, main))
        # Rest the pointer on Open BMP (BMP Image group at 4,4; button at 8,19, 67 x 45).
        x, y = self.client_origin(main, main)
        self.s.pointer(x + 4 + 8 + 20, y + 4 + 19 + 10)
        time.sleep(0.2)
        self.s.pointer(x + 4 + 8 + 22, y + 4 + 19 + 12)
        deadline = time.monotonic() + 10
        balloon = None
        while balloon is None and time.monotonic() < deadline:
            time.sleep(0.25)
            balloon = next((w for w in self.s.windows() if w.name == ""), None)
        self.assertIsNotNone(balloon, "no hint balloon mapped")
        info = self.colors["InfoWindow"]
        self.assertEqual(info, (255, 255, 200))

        def balloon_drawn(f):
            self.assert_not_black(f, balloon, most=0.4)
            # The body (below the tail) is filled with the hint colour and
            # holds the text in the hint text colour.
            left, top, right, bottom = balloon.rect
            body = (left + 4, top + 12, right - 4, bottom - 3)
            self.assertGreater(f.share(body, info), 0.5, "balloon fill")
            self.assertGreater(f.count(body, self.colors["InfoText"]), 30, "balloon text")
            return True

        self.s.wait_for("hint balloon of Open BMP", balloon_drawn, timeout=5)

    def test_file_dialog_over_the_grown_panel_and_after_it_closes(self):
        main, panel = self.open_big_picture()
        self.s.wait_for("picture in the grown BMP panel", lambda f: (
            self.assert_picture(f, panel, main, 640, 480, big_band_index, self.BIG_POINTS)))
        # A double click on the picture opens the Open BMP dialog.
        x0, y0 = self.client_origin(panel, main)
        self.s.pointer(x0 + 100, y0 + 400)
        time.sleep(0.3)
        self.s.xdotool("click", "--repeat", 2, "--delay", 80, 1)
        dialog = self.s.wait_window("Open")
        self.s.pointer(xscreen.SCREEN_WIDTH - 1, xscreen.SCREEN_HEIGHT - 1)

        def dialog_on_top(f):
            self.assert_not_black(f, dialog)
            body = inset(dialog.rect, 8, 30)
            self.assertGreater(f.share(body, self.face) + f.share(body, self.colors["Window"]), 0.6,
                               "dialog face and list")
            return True

        self.s.wait_for("open dialog over the BMP panel", dialog_on_top)
        self.s.key("Escape")
        self.s.wait_no_window("Open")
        self.s.wait_for("picture again where the dialog was", lambda f: (
            self.assert_picture(f, panel, main, 640, 480, big_band_index, self.BIG_POINTS)))

    def drag(self, x, y, steps):
        """Presses the left button at screen x, y, moves the pointer by each
        (dx, dy) of `steps` and releases, as a hand on the mouse would."""
        self.s.pointer(x, y)
        time.sleep(0.2)
        self.s.xdotool("mousedown", 1)
        for dx, dy in steps:
            time.sleep(0.1)
            self.s.xdotool("mousemove_relative", "--", dx, dy)
        time.sleep(0.3)
        self.s.xdotool("mouseup", 1)
        time.sleep(0.3)
        self.s.pointer(xscreen.SCREEN_WIDTH - 1, xscreen.SCREEN_HEIGHT - 1)

    def test_dragging_snaps_a_panel_to_the_screen_edge_and_docked_panels_follow(self):
        self.s.start()
        main = self.s.wait_window(MAIN_TITLE)
        bmp = self.s.wait_window("BMP panel")
        epa = self.s.wait_window("EPA panel")
        self.s.wait_for("main window at start", lambda f: self.assert_main_window_drawn(f, main))
        # The BMP panel by its caption bar, down and to the left, in steps,
        # until it is asked to stand 12 pixels from the screen's left edge.
        self.drag(bmp.left + 40, bmp.top + 10, [(-bmp.left // 4, 50)] * 3 + [(12 - bmp.left + 3 * (bmp.left // 4), 50)])
        moved = self.s.wait_window("BMP panel")
        self.assertEqual(moved.rect[0], 0, "snapped to the screen's left edge")
        self.assertEqual(moved.rect[1], bmp.top + 200)
        background = self.colors["Background"]
        self.s.wait_for("BMP panel drawn at the screen's edge", lambda f: (
            self.assert_panel_empty_and_drawn(f, moved, main)
            and f.share(inset(bmp.rect, 2), background) > 0.9))
        # The main window by its caption bar: the EPA panel, docked since the
        # start, travels along; the BMP panel, undocked by its drag, stays.
        self.drag(main.left + 200, main.top + 10, [(20, 30), (20, 30), (20, 30)])
        main2 = self.s.wait_window(MAIN_TITLE)
        epa2 = self.s.wait_window("EPA panel")
        self.assertEqual((main2.rect[0], main2.rect[1]), (main.rect[0] + 60, main.rect[1] + 90))
        self.assertEqual((epa2.rect[0], epa2.rect[1]), (epa.rect[0] + 60, epa.rect[1] + 90))
        self.assertEqual(self.s.window("BMP panel").rect, moved.rect)
        self.s.wait_for("main window and EPA panel drawn where they were dragged", lambda f: (
            self.assert_main_window_drawn(f, main2, active=True)
            and self.assert_panel_empty_and_drawn(f, epa2, main2)
            and self.assert_panel_empty_and_drawn(f, moved, main2)))

    def test_hand_over_restores_minimized_program_in_front(self):
        self.s.start()
        main = self.s.wait_window(MAIN_TITLE)
        self.s.wait_window("BMP panel")
        self.s.wait_for("main window at start", lambda f: self.assert_main_window_drawn(f, main, active=True))
        # Minimize from the keyboard, through the window menu.
        self.s.key("alt+space", "n")
        self.s.wait_no_window("BMP panel")
        path = self.s.file("small.bmp", xscreen.bitmap_4bit(136, 126, small_cell_index))
        second = self.s.start(path)
        self.assertEqual(second.wait(60), 0)
        main = self.s.wait_window(MAIN_TITLE)
        panel = self.s.wait_window("BMP panel")
        epa = self.s.wait_window("EPA panel")
        points = [(4 + 8 * cx, 7 + 14 * cy) for cx in range(0, 17, 3) for cy in range(0, 9, 2)]
        self.s.wait_for("program restored with the handed-over picture", lambda f: (
            self.assert_main_window_drawn(f, main, active=True)
            and self.assert_panel_empty_and_drawn(f, epa, main)
            and self.assert_picture(f, panel, main, 136, 126, small_cell_index, points)))


if __name__ == "__main__":
    unittest.main(verbosity=2)
