// A small X11 tool for the window-edge tests. Usage:
//   hv-test-xpointer cursor          prints the name of the pointer's cursor as the X server
//                                    shows it (XFixes), an empty line for an unnamed cursor
//   hv-test-xpointer maximize <id>   asks the window manager to maximise the window
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  const std::string_view what = argv[1];
  int code = 0;
  if (what == "cursor") {
    int event_base = 0, error_base = 0;
    if (!XFixesQueryExtension(display, &event_base, &error_base)) {
      std::fprintf(stderr, "no XFixes\n");
      code = 1;
    } else if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
      std::printf("%s\n", image->name ? image->name : "");
      XFree(image);
    } else {
      code = 1;
    }
  } else if (what == "maximize" && argc == 3) {
    Window window = static_cast<Window>(std::strtoul(argv[2], nullptr, 0));
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // add
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    event.xclient.data.l[2] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    event.xclient.data.l[3] = 1;  // a normal application
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  } else {
    code = 2;
  }
  XSync(display, False);
  XCloseDisplay(display);
  return code;
}
