#include "platform/x11/SelectionSnapshotter.h"

#include "platform/x11/X11Support.h"

#include <QElapsedTimer>
#include <QDeadlineTimer>
#include <QMetaObject>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// An owner that does not answer within this time is skipped for that target.
constexpr int kAnswerTimeoutMs = 1000;
// Larger contents are not read eagerly (they are no text anybody types back).
constexpr qsizetype kMaxTargetBytes = 64 * 1024 * 1024;

int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// One connection's view of the selection protocol: ask for a target, wait for the answer
// (incremental transfers included), with a time limit.
class SelectionReader {
public:
    SelectionReader(Display* display, Window window)
        : m_display(display)
        , m_window(window)
        , m_clipboard(XInternAtom(display, "CLIPBOARD", False))
        , m_property(XInternAtom(display, "TUCKIN_SELECTION", False))
        , m_incr(XInternAtom(display, "INCR", False))
        , m_targets(XInternAtom(display, "TARGETS", False))
    {
    }

    Atom Clipboard() const { return m_clipboard; }

    // The bytes of the target; nullopt when refused, too large or not answered in time. A new
    // change of the owner while waiting ends the wait (pending keeps the event).
    std::optional<QByteArray> Read(Atom target, Time time, int xfixesEventBase, std::optional<XEvent>* pending,
                                   const std::atomic<bool>& stop)
    {
        XDeleteProperty(m_display, m_window, m_property);
        XConvertSelection(m_display, m_clipboard, target, m_property, m_window, time);
        XFlush(m_display);
        QElapsedTimer clock;
        clock.start();
        bool incremental = false;
        QByteArray collected;
        while (!stop && clock.elapsed() < kAnswerTimeoutMs) {
            if (!XPending(m_display)) {
                pollfd descriptor{ConnectionNumber(m_display), POLLIN, 0};
                ::poll(&descriptor, 1, 20);
                continue;
            }
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == xfixesEventBase + XFixesSelectionNotify) {
                *pending = event;
                return std::nullopt;
            }
            if (!incremental && event.type == SelectionNotify && event.xselection.requestor == m_window) {
                if (event.xselection.property == None)
                    return std::nullopt;
                Atom type = None;
                QByteArray bytes;
                if (!TakeProperty(&type, &bytes))
                    return std::nullopt;
                if (type != m_incr)
                    return bytes;
                incremental = true; // the owner sends the content in pieces
                clock.restart();
                continue;
            }
            if (incremental && event.type == PropertyNotify && event.xproperty.window == m_window
                && event.xproperty.atom == m_property && event.xproperty.state == PropertyNewValue) {
                Atom type = None;
                QByteArray piece;
                if (!TakeProperty(&type, &piece))
                    return std::nullopt;
                if (piece.isEmpty())
                    return collected;
                if (collected.size() + piece.size() > kMaxTargetBytes)
                    return std::nullopt;
                collected += piece;
                clock.restart();
            }
        }
        return std::nullopt;
    }

    Atom TargetsAtom() const { return m_targets; }

    // Asks for several targets at once, each into a property of its own, so the owner answers
    // them in one go instead of one round trip each. A target answered incrementally, refused or
    // not answered in time has no bytes.
    std::vector<std::optional<QByteArray>> ReadAtOnce(const std::vector<Atom>& targets, Time time,
                                                      int xfixesEventBase, std::optional<XEvent>* pending,
                                                      const std::atomic<bool>& stop,
                                                      const std::function<void()>& whileWaiting)
    {
        std::vector<std::optional<QByteArray>> results(targets.size());
        std::vector<Atom> properties;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            const QByteArray name = "TUCKIN_SELECTION_" + QByteArray::number(qulonglong(i));
            properties.push_back(XInternAtom(m_display, name.constData(), False));
            XDeleteProperty(m_display, m_window, properties.back());
            XConvertSelection(m_display, m_clipboard, targets[i], properties.back(), m_window, time);
        }
        XFlush(m_display);
        // Work of our own while the owner answers.
        whileWaiting();
        std::size_t answered = 0;
        QElapsedTimer clock;
        clock.start();
        while (answered < targets.size() && !stop && clock.elapsed() < kAnswerTimeoutMs) {
            if (!XPending(m_display)) {
                pollfd descriptor{ConnectionNumber(m_display), POLLIN, 0};
                ::poll(&descriptor, 1, 20);
                continue;
            }
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == xfixesEventBase + XFixesSelectionNotify) {
                *pending = event;
                break;
            }
            if (event.type != SelectionNotify || event.xselection.requestor != m_window)
                continue;
            for (std::size_t i = 0; i < targets.size(); ++i) {
                if (event.xselection.target != targets[i])
                    continue;
                ++answered;
                if (event.xselection.property == None)
                    break;
                Atom type = None;
                QByteArray bytes;
                if (TakeProperty(properties[i], &type, &bytes) && type != m_incr)
                    results[i] = bytes;
                break;
            }
        }
        return results;
    }

private:
    // Reads and deletes our property (deleting asks an incremental owner for the next piece).
    bool TakeProperty(Atom* type, QByteArray* bytes) { return TakeProperty(m_property, type, bytes); }
    bool TakeProperty(Atom property, Atom* type, QByteArray* bytes)
    {
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, m_window, property, 0, kMaxTargetBytes / 4, True, AnyPropertyType,
                               type, &format, &items, &after, &data) != Success)
            return false;
        if (data) {
            const qsizetype unit = format == 32 ? qsizetype(sizeof(long)) : format / 8;
            *bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(items) * unit);
            XFree(data);
        }
        return after == 0;
    }

    Display* m_display;
    Window m_window;
    Atom m_clipboard;
    Atom m_property;
    Atom m_incr;
    Atom m_targets;
};

// Atom names never change while the server runs: each is asked for once, all new ones of a
// list in one request.
QStringList AtomNames(Display* display, const QByteArray& atomBytes, QHash<Atom, QString>* known)
{
    const auto* atoms = reinterpret_cast<const Atom*>(atomBytes.constData());
    const qsizetype count = atomBytes.size() / qsizetype(sizeof(Atom));
    std::vector<Atom> unknown;
    for (qsizetype i = 0; i < count; ++i) {
        if (atoms[i] != None && !known->contains(atoms[i]))
            unknown.push_back(atoms[i]);
    }
    if (!unknown.empty()) {
        std::vector<char*> names(unknown.size(), nullptr);
        if (XGetAtomNames(display, unknown.data(), int(unknown.size()), names.data())) {
            for (std::size_t i = 0; i < unknown.size(); ++i) {
                if (names[i]) {
                    known->insert(unknown[i], QString::fromUtf8(names[i]));
                    XFree(names[i]);
                }
            }
        }
    }
    QStringList result;
    for (qsizetype i = 0; i < count; ++i) {
        const auto name = known->constFind(atoms[i]);
        if (name != known->constEnd())
            result << *name;
    }
    return result;
}

} // namespace

SelectionSnapshotter::SelectionSnapshotter(QObject* receiver, Deliver deliver)
    : m_receiver(receiver)
    , m_deliver(std::move(deliver))
{
}

SelectionSnapshotter::~SelectionSnapshotter()
{
    m_stop = true;
    if (m_wakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wakePipe[1], &byte, 1);
    }
    wait();
    for (int fd : m_wakePipe) {
        if (fd >= 0)
            ::close(fd);
    }
}

namespace {

// Each group is read by its first offered target only; the groups in the order they matter.
const QList<QStringList>& TargetGroups()
{
    static const QList<QStringList> groups{
        {QStringLiteral("x-kde-passwordManagerHint")},
        {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("UTF8_STRING"), QStringLiteral("text/plain")},
        {QStringLiteral("text/html")},
        {QStringLiteral("text/x-moz-url-priv"), QStringLiteral("chromium/x-source-url")},
        {QStringLiteral("text/rtf"), QStringLiteral("application/rtf"), QStringLiteral("text/richtext")},
        {QStringLiteral("text/uri-list"), QStringLiteral("x-special/gnome-copied-files")},
    };
    return groups;
}

} // namespace

const QStringList& SelectionSnapshotter::WantedTargets()
{
    static const QStringList targets = [] {
        QStringList all;
        for (const QStringList& group : TargetGroups())
            all << group;
        return all;
    }();
    return targets;
}

bool SelectionSnapshotter::Start(const QByteArray& displayName, SelectionSnapshot* initial)
{
    if (displayName.isEmpty())
        return false;
    // Check once that the server is there and has XFixes, so the caller can fall back.
    Display* probe = XOpenDisplay(displayName.constData());
    if (!probe)
        return false;
    int eventBase = 0;
    int errorBase = 0;
    const bool hasFixes = XFixesQueryExtension(probe, &eventBase, &errorBase);
    XCloseDisplay(probe);
    if (!hasFixes || ::pipe2(m_wakePipe, O_CLOEXEC) != 0)
        return false;
    m_displayName = displayName;
    QMutexLocker locker(&m_initialLock);
    start();
    // Joining the watch examines what is there at once; an owner that does not answer soon
    // only delays that first look, never the start.
    if (m_initialReady.wait(&m_initialLock, QDeadlineTimer(kAnswerTimeoutMs)) && m_initial)
        *initial = *m_initial;
    // A reader that could not connect after all leaves the caller to Qt's clipboard.
    return !m_failed;
}

void SelectionSnapshotter::run()
{
    Display* display = XOpenDisplay(m_displayName.constData());
    if (!display) {
        QMutexLocker locker(&m_initialLock);
        m_failed = true;
        m_initialReady.wakeAll();
        return;
    }
    XSetErrorHandler(IgnoreXError); // owners may vanish in the middle of an answer
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    SelectionReader reader(display, window);
    QHash<Atom, QString> atomNames;
    int eventBase = 0;
    int errorBase = 0;
    XFixesQueryExtension(display, &eventBase, &errorBase);
    XFixesSelectSelectionInput(display, window, reader.Clipboard(),
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                                   | XFixesSelectionClientCloseNotifyMask);
    XFlush(display);

    const auto deliver = [this](const SelectionSnapshot& snapshot) {
        QMetaObject::invokeMethod(m_receiver, [deliver = m_deliver, snapshot] { deliver(snapshot); },
                                  Qt::QueuedConnection);
    };
    const auto snapshotOf = [&](Window owner, Time time, std::optional<XEvent>* pending) {
        SelectionSnapshot snapshot;
        if (owner == None)
            return snapshot;
        snapshot.owned = true;
        // Our own write: the window thread knows what it wrote, and asking it here could wait
        // for that very thread.
        if (WindowProcessId(display, owner) == std::optional<long>(::getpid())) {
            snapshot.ownedBySelf = true;
            return snapshot;
        }
        // The list of targets and the text in one go: a quick copy after this one takes the
        // selection away within milliseconds.
        const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        const std::vector<std::optional<QByteArray>> first =
            reader.ReadAtOnce({reader.TargetsAtom(), utf8}, time, eventBase, pending, m_stop,
                              [&] { snapshot.ownerExecutable = WindowExecutableName(display, owner); });
        if (!first[0])
            return snapshot;
        snapshot.targets = AtomNames(display, *first[0], &atomNames);
        if (first[1] && snapshot.targets.contains(QStringLiteral("UTF8_STRING")))
            snapshot.data.insert(QStringLiteral("UTF8_STRING"), *first[1]);
        const QString hintName = QStringLiteral("x-kde-passwordManagerHint");
        if (snapshot.targets.contains(hintName)) {
            const Atom hint = XInternAtom(display, "x-kde-passwordManagerHint", False);
            const std::optional<QByteArray> hintBytes = reader.Read(hint, time, eventBase, pending, m_stop);
            // A hint that did not come through counts as secret: better lose a copy than keep a
            // password.
            snapshot.data.insert(hintName, hintBytes ? *hintBytes : QByteArray("secret"));
            if (snapshot.data.value(hintName).trimmed().startsWith("secret"))
                return snapshot;
        }
        for (const QStringList& group : TargetGroups()) {
            const auto offered = std::find_if(group.begin(), group.end(),
                                              [&](const QString& t) { return snapshot.targets.contains(t); });
            if (offered == group.end() || pending->has_value() || m_stop)
                continue;
            // Read already with the list of targets: the text as UTF8_STRING, the hint.
            if (std::any_of(group.begin(), group.end(), [&](const QString& t) { return snapshot.data.contains(t); }))
                continue;
            // The page address only goes with HTML.
            if (group.first() == QLatin1String("text/x-moz-url-priv") && !snapshot.data.contains(QStringLiteral("text/html")))
                continue;
            const Atom target = XInternAtom(display, offered->toUtf8().constData(), False);
            if (std::optional<QByteArray> bytes = reader.Read(target, time, eventBase, pending, m_stop))
                snapshot.data.insert(*offered, *bytes);
            // Secret content is not read any further.
            if (*offered == QLatin1String("x-kde-passwordManagerHint")
                && snapshot.data.value(*offered).trimmed().startsWith("secret"))
                break;
        }
        return snapshot;
    };

    // What the clipboard holds when watching starts goes to Start(), not through a change.
    std::optional<XEvent> pending;
    {
        SelectionSnapshot initial = snapshotOf(XGetSelectionOwner(display, reader.Clipboard()), CurrentTime, &pending);
        QMutexLocker locker(&m_initialLock);
        m_initial = std::move(initial);
        m_initialReady.wakeAll();
    }

    while (!m_stop) {
        if (!pending && !XPending(display)) {
            pollfd descriptors[2] = {{ConnectionNumber(display), POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
            ::poll(descriptors, 2, -1);
            continue;
        }
        XEvent event;
        if (pending) {
            event = *pending;
            pending.reset();
        } else {
            XNextEvent(display, &event);
        }
        if (event.type != eventBase + XFixesSelectionNotify)
            continue;
        const auto* notify = reinterpret_cast<const XFixesSelectionNotifyEvent*>(&event);
        // A change that a newer one already replaced is read no more: the newer one is.
        SelectionSnapshot snapshot = snapshotOf(notify->owner, notify->selection_timestamp, &pending);
        if (!pending)
            deliver(snapshot);
        else if (snapshot.owned && !snapshot.targets.isEmpty())
            deliver(snapshot); // read in full or in part before it was replaced: still a copy
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}
