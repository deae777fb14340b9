#pragma once

// A host's side of X11 for the window tests: a top-level window of its own for the plug-in's
// window to embed in, and the events a user makes over it. Kept free of the framework, whose
// names (Time, Font, Display, ...) meet X11's.

#include <X11/Xlib.h>

namespace corvath::test
{
/** How many child windows a window holds: the plug-in's window, once embedded. */
inline unsigned childWindowsOf(Display* display, Window window)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(display, window, &root, &parent, &children, &count);
    if (children != nullptr)
        XFree(children);
    return count;
}

/** The first child window of a window, or 0. */
inline Window firstChildOf(Display* display, Window window)
{
    Window root = 0, parent = 0, child = 0;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(display, window, &root, &parent, &children, &count);
    if (children != nullptr)
    {
        child = children[0];
        XFree(children);
    }
    return child;
}

/** One notch of the wheel, as the X server reports it: a press and release of button 4. */
inline void scrollUpOver(Display* display, Window window, int x, int y)
{
    for (const int type : {ButtonPress, ButtonRelease})
    {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.display = display;
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow(display);
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.button = Button4;
        event.xbutton.same_screen = True;
        XSendEvent(display, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }
    XSync(display, False);
}

/** The connection and the 800x400 window a host gives a plug-in to embed in. X errors are kept
    from ending the program, as hosts keep them (Qt's and GTK's handlers log them): the
    framework asks, on a server without a window manager, for window-manager atoms it lacks. */
class X11HostWindow
{
public:
    X11HostWindow()
    {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 400, 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~X11HostWindow()
    {
        if (display == nullptr)
            return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    X11HostWindow(const X11HostWindow&) = delete;
    X11HostWindow& operator=(const X11HostWindow&) = delete;

    Display* display = nullptr; // null without an X server
    Window window = 0;
};
} // namespace corvath::test
