"""Moving the meter by its title text with real pointer input, and that nothing else moves it."""

import meter_layout
from meter_run import MeterTestCase
from xsession import wait_at


class DragByTheTitle(MeterTestCase):

    def drag(self, grab, dx, dy, steps=8, button=1, follow_each_step=True):
        """Presses at grab (relative to the window), moves the pointer by (dx, dy) in steps and
        releases. With follow_each_step, waits after each step for the window to catch up with
        the pointer."""
        start = self.meter.geometry()

        def follow(mx, my):
            if follow_each_step:
                self.wait_window_at(start.x + mx, start.y + my)

        self.session.drag(start.x + grab[0], start.y + grab[1], dx, dy, steps, button, follow)
        return start

    def wait_window_at(self, x, y):
        def corner():
            geometry = self.meter.geometry()
            return geometry.x, geometry.y

        wait_at("the window", corner, x, y, tolerance=1)

    def test_grabbed_point_follows_the_pointer(self):
        start = self.drag(meter_layout.TITLE_GRAB, -200, -150)
        # After the release the window stays where the last step put it.
        self.assertEqual(self.session.wm_state(self.meter.window), "Normal")
        self.wait_window_at(start.x - 200, start.y - 150)

    def test_quick_drag_ends_with_the_grabbed_point_under_the_pointer(self):
        start = self.drag(meter_layout.TITLE_GRAB, -300, -200, steps=20, follow_each_step=False)
        self.wait_window_at(start.x - 300, start.y - 200)

    def test_drag_may_carry_the_window_partly_off_the_screen(self):
        # Right and down from the bottom-right corner: nothing pulls the window back.
        start = self.drag(meter_layout.TITLE_GRAB, 150, 50, steps=5)
        self.wait_window_at(start.x + 150, start.y + 50)

    def test_only_the_title_text_with_the_left_button_is_a_handle(self):
        attempts = [(where, point, 1) for where, point in meter_layout.NOT_A_HANDLE.items()]
        attempts += [("title with the right button", meter_layout.TITLE_GRAB, 3),
                     ("title with the middle button", meter_layout.TITLE_GRAB, 2)]
        origin = self.meter.geometry()
        expected_x, expected_y = origin.x, origin.y
        for where, point, button in attempts:
            with self.subTest(where):
                self.drag(point, -60, -40, steps=4, button=button, follow_each_step=False)
                # A short drag by the title afterwards: the window must end up moved by that drag
                # alone, which also shows that the meter has handled the attempt before it.
                self.drag(meter_layout.TITLE_GRAB, -7, -5, steps=1)
                expected_x, expected_y = expected_x - 7, expected_y - 5
                self.wait_window_at(expected_x, expected_y)
