// The order in which screen readers meet the window's controls: the title strip first, which
// names the window and holds its two glyphs, then the rest as they lie on the window.
#pragma once

namespace tidewatch::window::qt {

// Once per program, before the first accessible object of the window is made.
void PutTheTitleStripFirstForScreenReaders();

}  // namespace tidewatch::window::qt
