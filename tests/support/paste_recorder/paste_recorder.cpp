// The application in front, for end-to-end tests of pasting: a small X window that takes the
// keyboard focus and, on every Ctrl+V it receives, asks for the clipboard's text and appends it
// as one line to a file.
// Usage: paste_recorder OUTPUT_FILE
// Prints "ready" once the window is shown and focused.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: paste_recorder OUTPUT_FILE\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "paste_recorder: no X display\n");
        return 1;
    }
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 600, 500, 320, 120, 0, 0,
                                              WhitePixel(display, DefaultScreen(display)));
    XStoreName(display, window, "paste recorder");
    XSelectInput(display, window, KeyPressMask | StructureNotifyMask | FocusChangeMask);
    XMapRaised(display, window);
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == MapNotify)
            break;
    }
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);

    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom property = XInternAtom(display, "PASTE_RECORDER", False);
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == KeyPress) {
            const KeySym key = XLookupKeysym(&event.xkey, 0);
            if ((key == XK_v || key == XK_V) && (event.xkey.state & ControlMask))
                XConvertSelection(display, clipboard, utf8, property, window, event.xkey.time);
        } else if (event.type == SelectionNotify) {
            if (event.xselection.property == None)
                continue;
            Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                                   &count, &after, &data)
                    == Success
                && data) {
                if (std::FILE* out = std::fopen(argv[1], "ab")) {
                    std::fwrite(data, 1, count, out);
                    std::fputc('\n', out);
                    std::fclose(out);
                }
                XFree(data);
            }
        } else if (event.type == FocusOut && event.xfocus.mode == NotifyNormal) {
            // Nothing else is meant to hold the focus during a test: take it back.
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
        }
    }
}
