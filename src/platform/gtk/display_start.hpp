#pragma once
// Opening the display, the same way for every caller: the message boxes before the window and
// the application itself.

namespace hv {

// Chooses GDK's backend (X11 through XWayland first, unless the user set GDK_BACKEND himself:
// window positions and the game-window search need X11) and starts GTK. The choice must come
// before the first start, which fixes the backend for the life of the process. False when no
// display can be opened.
bool display_start();

}  // namespace hv
