#include "platform/x11/X11Support.h"

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>

#include <array>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <unistd.h>

// The X headers come last: their macros would break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

namespace {

// Errors per connection. The handler runs on whichever thread reads the connection's answers.
std::mutex g_errorLock;
std::unordered_map<Display*, unsigned long>* g_errorCounts = nullptr; // guarded by g_errorLock

int CountError(Display* display, XErrorEvent*)
{
    const std::lock_guard<std::mutex> lock(g_errorLock);
    ++(*g_errorCounts)[display];
    return 0;
}

void ForgetErrors(Display* display)
{
    const std::lock_guard<std::mutex> lock(g_errorLock);
    if (g_errorCounts)
        g_errorCounts->erase(display);
}

struct Property {
    Atom type = None;
    int format = 0;
    QByteArray bytes;                // format 8
    std::vector<unsigned long> longs; // format 32 (Xlib hands these out as longs)
};

// Reads a whole (reasonably small) property; nullopt when it is missing or of another type.
std::optional<Property> ReadProperty(Display* display, Window window, Atom name, Atom type)
{
    if (name == None)
        return std::nullopt;
    constexpr long kMaxLongs = 1 << 16;
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long items = 0;
    unsigned long bytesAfter = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, name, 0, kMaxLongs, False, type,
                                          &actualType, &actualFormat, &items, &bytesAfter, &data);
    std::optional<Property> property;
    if (status == Success && actualType != None && (type == AnyPropertyType || actualType == type)) {
        property.emplace();
        property->type = actualType;
        property->format = actualFormat;
        if (actualFormat == 8) {
            property->bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(items));
        } else if (actualFormat == 32) {
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            property->longs.assign(values, values + items);
        }
    }
    if (data)
        XFree(data);
    return property;
}

// XResQueryClientIds came with version 1.2 of the extension; ask the server once.
bool HasClientIds(Display* display)
{
    // Per thread: the clipboard reader asks on a connection of its own.
    thread_local Display* checkedDisplay = nullptr;
    thread_local bool available = false;
    if (checkedDisplay != display) {
        checkedDisplay = display;
        int eventBase = 0;
        int errorBase = 0;
        int major = 0;
        int minor = 0;
        available = XResQueryExtension(display, &eventBase, &errorBase)
            && XResQueryVersion(display, &major, &minor)
            && (major > 1 || (major == 1 && minor >= 2));
    }
    return available;
}

std::optional<long> ClientIdsProcessId(Display* display, Window window)
{
    if (!HasClientIds(display))
        return std::nullopt;
    XResClientIdSpec clientQuery;
    clientQuery.client = window;
    clientQuery.mask = XRES_CLIENT_ID_PID_MASK;
    long count = 0;
    XResClientIdValue* ids = nullptr;
    if (XResQueryClientIds(display, 1, &clientQuery, &count, &ids) != Success)
        return std::nullopt;
    pid_t pid = -1;
    for (long i = 0; i < count && pid <= 0; ++i) {
        if (XResGetClientIdType(&ids[i]) == XRES_CLIENT_ID_PID)
            pid = XResGetClientPid(&ids[i]);
    }
    XResClientIdsDestroy(count, ids);
    if (pid <= 0)
        return std::nullopt;
    return long(pid);
}

QString TextPropertyToString(Display* display, XTextProperty& text)
{
    const auto bytes = QByteArray(reinterpret_cast<const char*>(text.value), qsizetype(text.nitems));
    if (text.encoding == XA_STRING)
        return QString::fromLatin1(bytes);
    if (text.encoding == XInternAtom(display, "UTF8_STRING", False))
        return QString::fromUtf8(bytes);
    // COMPOUND_TEXT and the like: let Xlib convert.
    char** list = nullptr;
    int count = 0;
    QString result;
    if (Xutf8TextPropertyToTextList(display, &text, &list, &count) >= Success && list) {
        for (int i = 0; i < count; ++i)
            result += QString::fromUtf8(list[i]);
        XFreeStringList(list);
    }
    return result;
}

} // namespace

Display* QtX11Display()
{
    if (!qGuiApp)
        return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

QByteArray QtX11DisplayName()
{
    Display* display = QtX11Display();
    return display ? QByteArray(DisplayString(display)) : QByteArray();
}

void InstallX11ErrorCounter()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        {
            const std::lock_guard<std::mutex> lock(g_errorLock);
            g_errorCounts = new std::unordered_map<Display*, unsigned long>;
        }
        // Never put back: whatever handler came before (Xlib's own ends the process) must not
        // see the errors of a thread that counts on this one.
        XSetErrorHandler(CountError);
    });
}

unsigned long X11ErrorCount(Display* display)
{
    InstallX11ErrorCounter();
    const std::lock_guard<std::mutex> lock(g_errorLock);
    const auto found = g_errorCounts->find(display);
    return found == g_errorCounts->end() ? 0 : found->second;
}

X11ErrorTrap::X11ErrorTrap(Display* display)
    : m_display(display)
    , m_errorsBefore(X11ErrorCount(display))
{
}

X11ErrorTrap::~X11ErrorTrap() = default;

bool X11ErrorTrap::HadError()
{
    if (m_display)
        XSync(m_display, False);
    return X11ErrorCount(m_display) != m_errorsBefore;
}

X11Connection::X11Connection(const QByteArray& displayName)
{
    InstallX11ErrorCounter();
    m_display = displayName.isEmpty() ? nullptr : XOpenDisplay(displayName.constData());
}

X11Connection::~X11Connection()
{
    if (!m_display)
        return;
    XCloseDisplay(m_display);
    // A later connection may get the same address.
    ForgetErrors(m_display);
}

XWindowId SelectionOwner(Display* display, const char* selection)
{
    if (!display)
        return 0;
    InstallX11ErrorCounter();
    return XGetSelectionOwner(display, XInternAtom(display, selection, False));
}

XWindowId ActiveWindow(Display* display)
{
    if (!display)
        return 0;
    InstallX11ErrorCounter();
    // Only a window manager creates the atom; without one there is nothing to read.
    const Atom activeWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
    const auto property = ReadProperty(display, DefaultRootWindow(display), activeWindow, AnyPropertyType);
    if (!property || property->longs.empty())
        return 0;
    return property->longs.front();
}

QString WindowTitle(Display* display, XWindowId window)
{
    if (!display || window == 0)
        return {};
    InstallX11ErrorCounter(); // the window may be gone already
    const auto netName = ReadProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                                      XInternAtom(display, "UTF8_STRING", False));
    if (netName && !netName->bytes.isEmpty())
        return QString::fromUtf8(netName->bytes);
    XTextProperty text{};
    QString title;
    if (XGetWMName(display, window, &text) && text.value) {
        title = TextPropertyToString(display, text);
        XFree(text.value);
    }
    return title;
}

std::optional<long> WindowProcessId(Display* display, XWindowId window)
{
    if (!display || window == 0)
        return std::nullopt;
    InstallX11ErrorCounter(); // the window may be gone already
    // Windows that own a selection are often unmapped helpers without _NET_WM_PID; the server
    // knows every local client's process anyway.
    if (const auto pid = ClientIdsProcessId(display, window))
        return pid;
    const auto property = ReadProperty(display, window, XInternAtom(display, "_NET_WM_PID", False),
                                       XA_CARDINAL);
    if (!property || property->longs.empty() || property->longs.front() == 0)
        return std::nullopt;
    return long(property->longs.front());
}

QString ProcessExecutableName(long pid)
{
    if (pid <= 0)
        return {};
    const QByteArray link = "/proc/" + QByteArray::number(qlonglong(pid)) + "/exe";
    std::array<char, 4096> target{};
    const ssize_t size = ::readlink(link.constData(), target.data(), target.size() - 1);
    if (size <= 0)
        return {};
    QString path = QFile::decodeName(QByteArray(target.data(), qsizetype(size)));
    // An executable replaced on disk (an update) still runs under its old name.
    const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return path.section(QLatin1Char('/'), -1);
}

QString WindowExecutableName(Display* display, XWindowId window)
{
    const auto pid = WindowProcessId(display, window);
    return pid ? ProcessExecutableName(*pid) : QString();
}
