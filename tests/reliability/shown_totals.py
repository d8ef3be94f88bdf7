"""Whether a byte total that the meter showed is one the kernel really had within one refresh of
the moment it was read off the screen.

The script that changes the table is the only thing that moves the kernel's counters, one step
at a time, and it dumps the table after every step. Between two steps the table stands still, so
the kernel's totals go through a known sequence of states. During a step that only sends
traffic, every link's counter grows, so any reading of the table, even one whose parts were
taken at different moments, lies between the state before the step and the one after it. Only
a step that adds or deletes a link can give a mixed reading outside that range, and the kernel
marks such a dump as interrupted; the meter then shows no total (an empty label, read as 0).

A total is accepted when it lies within a stretch of states without such a link step, all of
them within the allowance before the reading began up to when it ended, modulo 2^32 (the meter
adds the low 32 bits of the counters). An empty total is accepted as an interrupted read only
when a link was added or deleted within that time."""

import bisect
import math
from dataclasses import dataclass, field
from typing import Optional

MODULUS = 1 << 32


@dataclass
class State:
    began: float  # when the step that led to this state had finished
    received: int  # the sums of the links' 64-bit counters
    sent: int
    after_link_step: bool  # a link was added or deleted by that step
    ended: float = math.inf  # when the next step began


@dataclass
class Timeline:
    states: list[State] = field(default_factory=list)
    _began: list[float] = field(default_factory=list)

    def step_begins(self, at: float) -> None:
        if self.states:
            self.states[-1].ended = at

    def reached(self, at: float, received: int, sent: int, after_link_step: bool) -> None:
        self.states.append(State(at, received, sent, after_link_step))
        self._began.append(at)

    def window(self, since: float, until: float) -> tuple[int, int]:
        """First and last index of the states the table was in, wholly or in passing, during
        [since, until]."""
        first = max(bisect.bisect_right(self._began, since) - 1, 0)
        last = max(bisect.bisect_right(self._began, until) - 1, 0)
        if last + 1 < len(self.states) and self.states[last].ended < until:
            last += 1  # a step was under way when the reading ended
        return first, last


@dataclass(frozen=True)
class Verdict:
    kind: str  # "true", "interrupted" or "false"
    age: float = 0.0  # seconds before the reading began that the total stopped being true


def _stretches(steps: list[bool]):
    """Runs of consecutive states without a link step between them, as index pairs."""
    start = 0
    for index in range(1, len(steps)):
        if steps[index]:
            yield start, index - 1
            start = index
    yield start, len(steps) - 1


def _age(states: list[State], values: list[int], start: int, end: int, value: int,
         since: float) -> float:
    """How long before `since` the monotone run start..end last held `value` (which lies within
    it): until the end of the last state equal to it, or until the step that passed it."""
    index = bisect.bisect_left(values, value, start, end + 1)
    if values[index] > value:
        return max(0.0, since - states[index].began)
    while index < end and values[index + 1] == value:
        index += 1
    return max(0.0, since - states[index].ended)


def judge(timeline: Timeline, direction: str, shown: int, began: float, ended: float,
          allowance: float) -> Verdict:
    """Judges one total read off the screen between `began` and `ended`; direction is
    "received" or "sent"; shown is the total as the label reads (0 for an empty label)."""
    first, last = timeline.window(began - allowance, ended)
    states = timeline.states[first:last + 1]
    values = [getattr(state, direction) for state in states]
    steps = [state.after_link_step for state in states]
    best: Optional[float] = None
    for start, end in _stretches(steps):
        offset = (shown - values[start]) % MODULUS
        if offset <= values[end] - values[start]:
            age = _age(states, values, start, end, values[start] + offset, began)
            best = age if best is None else min(best, age)
    if best is not None:
        return Verdict("true", best)
    if shown == 0 and any(steps[1:]):
        return Verdict("interrupted")
    return Verdict("false")
