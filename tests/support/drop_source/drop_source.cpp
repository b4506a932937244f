// Another application dragging files onto a window, for end-to-end tests: speaks the source
// side of the X drag-and-drop protocol (XDND) and drops a text/uri-list on the window's middle.
// Usage: drop_source WINDOW_ID URI...
// Exits 0 when the window accepted and finished the drop.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Goes into the top byte of the enter message's second word, so 5 is sent as 5 << 24 = 0x05000000.
constexpr long kXdndVersion = 5;

// Each XDND message is a ClientMessage with five longs. With an empty event mask, XSendEvent
// delivers it to the client that created the target window.
void SendClientMessage(Display* display, Window target, Atom type, const long (&data)[5])
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    for (int i = 0; i < 5; ++i)
        event.xclient.data.l[i] = data[i];
    XSendEvent(display, target, False, NoEventMask, &event);
    // Without the flush the message could sit in Xlib's output buffer while main sleeps.
    XFlush(display);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: drop_source WINDOW_ID URI...\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "drop_source: no X display\n");
        return 1;
    }
    // Base 0 takes hexadecimal as well as decimal: 0x1e00007 and 31457287 name the same window.
    const Window target = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    // Every URI ends in CR LF, the last one too, as text/uri-list wants.
    std::string uriList;
    for (int i = 2; i < argc; ++i)
        uriList += std::string(argv[i]) + "\r\n";

    // Never mapped: it only gives the messages a source id and the selection an owner.
    const Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom(display, "XdndSelection", False);
    const Atom enter = XInternAtom(display, "XdndEnter", False);
    const Atom position = XInternAtom(display, "XdndPosition", False);
    const Atom status = XInternAtom(display, "XdndStatus", False);
    const Atom drop = XInternAtom(display, "XdndDrop", False);
    const Atom finished = XInternAtom(display, "XdndFinished", False);
    const Atom leave = XInternAtom(display, "XdndLeave", False);
    const Atom copy = XInternAtom(display, "XdndActionCopy", False);
    const Atom uriType = XInternAtom(display, "text/uri-list", False);

    // The drop point: the middle of the window, in root coordinates.
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    // The x and y returned here are relative to the parent window, so they can't serve as the drop
    // point; only the size and the root are used further.
    if (!XGetGeometry(display, target, &root, &x, &y, &width, &height, &border, &depth)) {
        std::fprintf(stderr, "drop_source: no such window\n");
        return 1;
    }
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    // A borderless 320x120 window at 600,500 on the root has its middle at 160,60, which becomes
    // 760,560.
    XTranslateCoordinates(display, target, root, static_cast<int>(width / 2), static_cast<int>(height / 2), &rootX,
                          &rootY, &child);

    // A server time stamp for the selection and the messages.
    XSelectInput(display, source, PropertyChangeMask);
    // Appending nothing leaves the property's content as it is but still brings a PropertyNotify,
    // whose time is the server's.
    XChangeProperty(display, source, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event{};
    do {
        XNextEvent(display, &event);
    } while (event.type != PropertyNotify);
    const Time time = event.xproperty.time;
    // The selection is owned before the first message goes out, because the target may ask for the
    // data at any point of the drag.
    XSetSelectionOwner(display, selection, source, time);

    const long sourceId = static_cast<long>(source);
    // The low bit of the second word stays 0: the types are all in the message itself, here just
    // one of the three places.
    SendClientMessage(display, target, enter, {sourceId, kXdndVersion << 24, static_cast<long>(uriType), 0, 0});
    // The point is packed with x in the upper 16 bits and y in the lower: 760,560 becomes
    // 0x02F80230.
    SendClientMessage(display, target, position,
                      {sourceId, 0, (static_cast<long>(rootX) << 16) | rootY, static_cast<long>(time),
                       static_cast<long>(copy)});

    // One limit for the whole exchange, not for each answer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool dropped = false;
    while (std::chrono::steady_clock::now() < deadline) {
        // XNextEvent would block past the deadline when the target stays silent, so the queue is
        // looked at every 10 ms instead.
        if (!XPending(display)) {
            timespec pause{0, 10'000'000};
            nanosleep(&pause, nullptr);
            continue;
        }
        XNextEvent(display, &event);
        // Only the first status decides; later ones match no branch, so the drop is sent once.
        if (event.type == ClientMessage && event.xclient.message_type == status && !dropped) {
            // Bit 0 of the second word says whether the target would take a drop at this point.
            if (!(event.xclient.data.l[1] & 1)) {
                SendClientMessage(display, target, leave, {sourceId, 0, 0, 0, 0});
                std::fprintf(stderr, "drop_source: the window refused the drop\n");
                return 1;
            }
            dropped = true;
            // Carries the time the selection was taken with, for the target to use in its request
            // for the data.
            SendClientMessage(display, target, drop, {sourceId, 0, static_cast<long>(time), 0, 0});
        } else if (event.type == SelectionRequest) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            // None tells the requestor that the conversion failed; it stays for every target but
            // text/uri-list.
            reply.xselection.property = None;
            if (request.target == uriType) {
                const Atom property = request.property != None ? request.property : request.target;
                XChangeProperty(display, request.requestor, property, uriType, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(uriList.data()),
                                static_cast<int>(uriList.size()));
                reply.xselection.property = property;
            }
            XSendEvent(display, request.requestor, False, NoEventMask, &reply);
            XFlush(display);
        } else if (event.type == ClientMessage && event.xclient.message_type == finished) {
            // The process has to live until here: closing the connection destroys the source
            // window, and the data could no longer be fetched.
            return 0;
        }
    }
    std::fprintf(stderr, "drop_source: the drop did not finish\n");
    return 1;
}
