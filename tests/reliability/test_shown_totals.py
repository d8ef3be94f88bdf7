"""The rule by which the changing-table run accepts a total read off the meter's screen: it must
take what the kernel could have given the meter, and nothing else."""

import unittest

from shown_totals import MODULUS, Timeline, judge


def timeline(*steps) -> Timeline:
    """steps: (began, received, link step) one per state; each state ends 0.01 s before the
    next begins, as a step takes a moment."""
    line = Timeline()
    for began, received, link_step in steps:
        line.step_begins(began - 0.01)
        line.reached(began, received, 0, link_step)
    return line


def verdict(line: Timeline, shown: int, began: float, ended: float = None):
    return judge(line, "received", shown, began, began + 0.3 if ended is None else ended,
                 allowance=1.0)


class ShownTotals(unittest.TestCase):

    def test_a_state_of_the_window_or_a_point_between_two_traffic_states_is_true(self):
        line = timeline((0.0, 1000, False), (1.0, 5000, False), (2.0, 9000, False))
        self.assertEqual(verdict(line, 5000, 2.1).kind, "true")
        self.assertEqual(verdict(line, 7000, 2.1).kind, "true")  # a read part-way into a step
        # The window reaches back over several traffic steps, as a dump may span them.
        self.assertEqual(verdict(line, 3000, 1.9).kind, "true")
        self.assertEqual(verdict(line, 7000, 1.9).kind, "true")

    def test_how_old_a_total_is(self):
        line = timeline((0.0, 1000, False), (1.0, 5000, False), (2.0, 9000, False))
        self.assertAlmostEqual(verdict(line, 5000, 2.5).age, 2.5 - 1.99)
        self.assertAlmostEqual(verdict(line, 7000, 2.5).age, 2.5 - 2.0)  # passed by the step
        self.assertEqual(verdict(line, 9000, 2.5).age, 0.0)  # still the table's state

    def test_a_total_older_than_the_allowance_is_false(self):
        line = timeline((0.0, 1000, False), (1.0, 5000, False), (3.0, 9000, False))
        self.assertEqual(verdict(line, 1000, 3.1).kind, "false")
        self.assertEqual(verdict(line, 9500, 3.1).kind, "false")  # more than was ever sent

    def test_no_point_between_states_on_either_side_of_a_link_step(self):
        # A link with 4000 bytes left: 7000 never stood in the table.
        line = timeline((0.0, 9000, False), (1.0, 5000, True), (2.0, 5500, False))
        self.assertEqual(verdict(line, 7000, 1.5).kind, "false")
        self.assertEqual(verdict(line, 9000, 1.5).kind, "true")
        self.assertEqual(verdict(line, 5200, 2.5).kind, "true")

    def test_totals_past_2_to_the_32_are_compared_in_the_meter_s_32_bits(self):
        line = timeline((0.0, MODULUS - 100, False), (1.0, MODULUS + 300, False))
        self.assertEqual(verdict(line, -50, 1.1).kind, "true")  # shown signed: 2^32 - 50
        self.assertEqual(verdict(line, 200, 1.1).kind, "true")
        self.assertEqual(verdict(line, 400, 1.1).kind, "false")

    def test_an_empty_total_is_an_interrupted_read_only_around_a_link_step(self):
        steady = timeline((0.0, 1000, False), (1.0, 2000, False))
        self.assertEqual(verdict(steady, 0, 1.5).kind, "false")
        changing = timeline((0.0, 1000, False), (1.0, 2000, True))
        self.assertEqual(verdict(changing, 0, 1.5).kind, "interrupted")
        self.assertEqual(verdict(changing, 0, 2.5).kind, "false")  # the step is too long ago


if __name__ == "__main__":
    unittest.main()
