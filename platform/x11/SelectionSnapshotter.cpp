#include "platform/x11/SelectionSnapshotter.h"

#include "platform/x11/X11Support.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImageReader>
#include <QMetaObject>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace {

// An owner that does not answer (or send the next piece) within this time is skipped for that
// target.
constexpr int kAnswerTimeoutMs = 1000;
// How long to wait for the next event while a transfer runs, between looks at the stop flag.
constexpr int kPollSliceMs = 20;
// The most one property read asks for (in 32-bit units); a piece is never near that.
constexpr long kMaxPropertyLongs = 0x1fffffff;

// Superseded: the clipboard changed hands before the answer came, so it can never come.
enum class TransferState { Waiting, Incremental, Done, Failed, TooLarge, Superseded };

// One request for one target, answered into a requestor window of its own: some owners take any
// deletion on the window for the go-ahead of their next piece, so nothing else may happen there.
struct Transfer {
    Atom target = None;
    Window window = None;
    unsigned long serial = 0; // of the conversion request
    TransferState state = TransferState::Waiting;
    QByteArray bytes;
    QElapsedTimer idle; // since the owner last did something for it

    bool Running() const { return state == TransferState::Waiting || state == TransferState::Incremental; }
};

// An incremental transfer nobody reads any more (too large, or answered by the next owner): each
// piece is deleted unread, so the owner gets to the end instead of waiting forever.
struct Drain {
    Window window = None;
    Atom property = None;
    QElapsedTimer idle;
};

// One connection's view of the selection protocol. Every request has a requestor window of its
// own, destroyed afterwards: pieces of a transfer given up on can never land where a later read
// looks.
class SelectionReader {
public:
    SelectionReader(Display* display, qint64 maxBytes)
        : m_display(display)
        , m_maxBytes(maxBytes)
        , m_clipboard(XInternAtom(display, "CLIPBOARD", False))
        , m_property(XInternAtom(display, "TUCKIN_SELECTION", False))
        , m_incr(XInternAtom(display, "INCR", False))
        , m_targets(XInternAtom(display, "TARGETS", False))
    {
        XFixesQueryExtension(display, &m_fixesEventBase, &m_fixesErrorBase);
        // Only for the change notifications: transfers use windows of their own.
        m_watchWindow = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
        XFixesSelectSelectionInput(display, m_watchWindow, m_clipboard,
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                                       | XFixesSelectionClientCloseNotifyMask);
        XFlush(display);
    }

    ~SelectionReader()
    {
        EndCopy();
        m_drains.clear();
        Tidy();
        XDestroyWindow(m_display, m_watchWindow);
        XSync(m_display, False);
    }

    SelectionReader(const SelectionReader&) = delete;
    SelectionReader& operator=(const SelectionReader&) = delete;

    Atom Clipboard() const { return m_clipboard; }
    Atom TargetsAtom() const { return m_targets; }

    // The requests from now on are one copy's.
    void BeginCopy()
    {
        EndCopy();
        m_changeSerial.reset();
        m_reading = true;
    }

    // The copy's windows go once no transfer into them may still run.
    void EndCopy()
    {
        m_reading = false;
        for (const Transfer& transfer : m_transfers)
            m_retired.push_back(transfer.window);
        m_transfers.clear();
        Tidy();
        XFlush(m_display);
    }

    // Asks the owner for the target.
    Transfer* Request(Atom target, Time time)
    {
        Transfer& transfer = m_transfers.emplace_back();
        transfer.target = target;
        transfer.window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), -10, -10, 1, 1, 0, 0, 0);
        XSelectInput(m_display, transfer.window, PropertyChangeMask);
        transfer.serial = NextRequest(m_display);
        XConvertSelection(m_display, m_clipboard, target, m_property, transfer.window, time);
        transfer.idle.start();
        return &transfer;
    }

    // Handles events until every requested transfer ended (answered, refused, too large, or the
    // owner went silent) or stop is set.
    void Wait(const std::atomic<bool>& stop)
    {
        XFlush(m_display);
        while (!stop) {
            bool running = false;
            for (Transfer& transfer : m_transfers) {
                if (transfer.Running() && transfer.idle.hasExpired(kAnswerTimeoutMs)) {
                    // An owner that went silent in the middle may go on later: its pieces are dropped.
                    if (transfer.state == TransferState::Incremental)
                        StartDrain(transfer.window, m_property);
                    transfer.state = m_changeSerial ? TransferState::Superseded : TransferState::Failed;
                }
                running = running || transfer.Running();
            }
            if (!running)
                return;
            PumpOne(kPollSliceMs, -1);
        }
    }

    // True when the clipboard changed hands while this copy was read: requests the server handled
    // after that went to the next owner.
    bool OwnerChanged() const { return m_changeSerial.has_value(); }

    bool HasPendingChange() const { return m_pendingChange.has_value(); }

    // How many copies of other programs were replaced before anything of them was read, since
    // the last call.
    int TakeUnreadCopies()
    {
        return std::exchange(m_unreadCopies, 0);
    }

    // The newest change not yet read; older ones that it replaced are gone.
    std::optional<XEvent> TakeChange()
    {
        std::optional<XEvent> change;
        change.swap(m_pendingChange);
        return change;
    }

    // Waits up to timeoutMs (-1: no limit) for an event (or the wake descriptor) and handles it.
    void PumpOne(int timeoutMs, int wakeFd)
    {
        if (!XPending(m_display)) {
            // Drains that went silent are checked now and then.
            const int wait = m_drains.empty() ? timeoutMs : (timeoutMs < 0 ? 200 : std::min(timeoutMs, 200));
            pollfd descriptors[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {wakeFd, POLLIN, 0}};
            ::poll(descriptors, wakeFd >= 0 ? 2 : 1, wait);
            Tidy();
            if (!XPending(m_display))
                return;
        }
        XEvent event;
        XNextEvent(m_display, &event);
        Dispatch(event);
    }

private:
    void Dispatch(const XEvent& event)
    {
        if (event.type == m_fixesEventBase + XFixesSelectionNotify) {
            if (m_pendingChange && IsOthersCopy(*m_pendingChange))
                ++m_unreadCopies;
            m_pendingChange = event;
            if (m_reading && !m_changeSerial)
                m_changeSerial = event.xany.serial;
        } else if (event.type == SelectionNotify) {
            Answered(event.xselection);
        } else if (event.type == PropertyNotify && event.xproperty.state == PropertyNewValue) {
            PropertyChanged(event.xproperty);
        }
    }

    // A change that put another program's copy on the clipboard (not an owner leaving, not our
    // own write).
    bool IsOthersCopy(const XEvent& change) const
    {
        const auto* notify = reinterpret_cast<const XFixesSelectionNotifyEvent*>(&change);
        return notify->owner != None && WindowProcessId(m_display, notify->owner) != std::optional<long>(::getpid());
    }

    Transfer* TransferOf(Window window)
    {
        for (Transfer& transfer : m_transfers) {
            if (transfer.window == window)
                return &transfer;
        }
        return nullptr;
    }

    void Answered(const XSelectionEvent& answer)
    {
        Transfer* transfer = TransferOf(answer.requestor);
        if (transfer && transfer->state != TransferState::Waiting)
            transfer = nullptr;
        // The server handled the request after the clipboard changed hands: the answer is the
        // next owner's. A late answer to a request given up on is no better.
        const bool nextOwners = transfer && m_changeSerial && transfer->serial > *m_changeSerial;
        if (!transfer || nextOwners) {
            if (transfer)
                transfer->state = nextOwners ? TransferState::Superseded : TransferState::Failed;
            if (answer.property != None)
                Discard(answer.requestor, answer.property);
            return;
        }
        transfer->idle.restart();
        const Window window = transfer->window;
        if (answer.property == None) {
            transfer->state = TransferState::Failed;
            return;
        }
        Atom type = None;
        qint64 size = 0;
        if (!PropertySize(window, answer.property, &type, &size)) {
            transfer->state = TransferState::Failed;
            return;
        }
        if (type == m_incr) {
            // The value is a lower bound of the size; deleting the property asks for the first piece.
            QByteArray bound;
            Take(window, answer.property, &type, &bound);
            const qint64 atLeast = bound.size() >= qsizetype(sizeof(long))
                ? qint64(*reinterpret_cast<const long*>(bound.constData()))
                : 0;
            if (atLeast > m_maxBytes) {
                transfer->state = TransferState::TooLarge;
                StartDrain(window, answer.property);
                return;
            }
            transfer->state = TransferState::Incremental;
            return;
        }
        if (size > m_maxBytes) {
            transfer->state = TransferState::TooLarge;
            XDeleteProperty(m_display, window, answer.property);
            return;
        }
        transfer->state = Take(window, answer.property, &type, &transfer->bytes) ? TransferState::Done
                                                                                  : TransferState::Failed;
    }

    void PropertyChanged(const XPropertyEvent& change)
    {
        Transfer* transfer = TransferOf(change.window);
        if (transfer && transfer->state == TransferState::Incremental && change.atom == m_property) {
            Atom type = None;
            QByteArray piece;
            transfer->idle.restart();
            if (!Take(change.window, m_property, &type, &piece)) {
                transfer->state = TransferState::Failed;
                StartDrain(change.window, m_property);
            } else if (piece.isEmpty()) {
                transfer->state = TransferState::Done; // an empty piece ends the transfer
            } else if (transfer->bytes.size() + piece.size() > m_maxBytes) {
                transfer->state = TransferState::TooLarge;
                transfer->bytes.clear();
                StartDrain(change.window, m_property);
            } else {
                transfer->bytes += piece;
            }
            return;
        }
        for (auto drain = m_drains.begin(); drain != m_drains.end(); ++drain) {
            if (drain->window != change.window || drain->property != change.atom)
                continue;
            Atom type = None;
            qint64 size = 0;
            const bool known = PropertySize(drain->window, drain->property, &type, &size);
            XDeleteProperty(m_display, drain->window, drain->property);
            XFlush(m_display);
            drain->idle.restart();
            if (!known || size == 0)
                m_drains.erase(drain);
            return;
        }
    }

    // An answer nobody waits for: its property is deleted, and an incremental one drained.
    void Discard(Window window, Atom property)
    {
        Atom type = None;
        qint64 size = 0;
        if (PropertySize(window, property, &type, &size) && type == m_incr)
            StartDrain(window, property);
        XDeleteProperty(m_display, window, property);
        XFlush(m_display);
    }

    void StartDrain(Window window, Atom property)
    {
        Drain& drain = m_drains.emplace_back();
        drain.window = window;
        drain.property = property;
        drain.idle.start();
    }

    // Ends drains whose owner went silent and destroys the windows nothing runs into any more.
    void Tidy()
    {
        m_drains.erase(std::remove_if(m_drains.begin(), m_drains.end(),
                                      [](const Drain& drain) { return drain.idle.hasExpired(kAnswerTimeoutMs); }),
                       m_drains.end());
        for (auto window = m_retired.begin(); window != m_retired.end();) {
            const bool busy = std::any_of(m_drains.begin(), m_drains.end(),
                                          [&](const Drain& drain) { return drain.window == *window; });
            if (busy) {
                ++window;
                continue;
            }
            XDestroyWindow(m_display, *window);
            window = m_retired.erase(window);
        }
    }

    bool PropertySize(Window window, Atom property, Atom* type, qint64* size)
    {
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, window, property, 0, 0, False, AnyPropertyType, type, &format, &items,
                               &after, &data) != Success)
            return false;
        if (data)
            XFree(data);
        *size = qint64(after);
        return *type != None;
    }

    // Reads and deletes the property (deleting asks an incremental owner for the next piece).
    bool Take(Window window, Atom property, Atom* type, QByteArray* bytes)
    {
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, window, property, 0, kMaxPropertyLongs, True, AnyPropertyType, type, &format,
                               &items, &after, &data) != Success)
            return false;
        bytes->clear();
        if (data) {
            const qsizetype unit = format == 32 ? qsizetype(sizeof(long)) : format / 8;
            *bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(items) * unit);
            XFree(data);
        }
        return after == 0;
    }

    Display* m_display;
    qint64 m_maxBytes;
    Atom m_clipboard;
    Atom m_property;
    Atom m_incr;
    Atom m_targets;
    int m_fixesEventBase = 0;
    int m_fixesErrorBase = 0;
    Window m_watchWindow = None;
    bool m_reading = false;
    std::deque<Transfer> m_transfers; // of the copy being read; a deque keeps them in place
    std::vector<Drain> m_drains;
    std::vector<Window> m_retired;
    std::optional<XEvent> m_pendingChange;
    std::optional<unsigned long> m_changeSerial;
    int m_unreadCopies = 0;
};

// Atom names never change while the server runs: each is asked for once, all new ones of a
// list in one request.
QStringList AtomNames(Display* display, const QByteArray& atomBytes, QHash<Atom, QString>* known)
{
    const auto* atoms = reinterpret_cast<const Atom*>(atomBytes.constData());
    const qsizetype count = atomBytes.size() / qsizetype(sizeof(Atom));
    std::vector<Atom> unknown;
    for (qsizetype i = 0; i < count; ++i) {
        if (atoms[i] != None && !known->contains(atoms[i])
            && std::find(unknown.begin(), unknown.end(), atoms[i]) == unknown.end())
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

// Each group is read by its first offered target only; the groups in the order they matter.
const QList<QStringList>& TargetGroups()
{
    static const QList<QStringList> groups{
        {QStringLiteral("x-kde-passwordManagerHint")},
        {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("UTF8_STRING"), QStringLiteral("text/plain")},
        {QStringLiteral("text/html")},
        {QStringLiteral("text/x-moz-url-priv"), QStringLiteral("chromium/x-source-url")},
        {QStringLiteral("text/rtf"), QStringLiteral("application/rtf"), QStringLiteral("text/richtext")},
        // Both forms of a file list: only the second tells a cut from a copy. KDE programs mark
        // a cut with a target of its own.
        {QStringLiteral("text/uri-list")},
        {QStringLiteral("x-special/gnome-copied-files")},
        {QStringLiteral("application/x-kde-cutselection")},
    };
    return groups;
}

const QStringList& DecodablePictureTypes()
{
    static const QStringList types = [] {
        QStringList names;
        for (const QByteArray& type : QImageReader::supportedMimeTypes())
            names << QString::fromLatin1(type);
        return names;
    }();
    return types;
}

bool IsSecretHint(const QByteArray& hint)
{
    return hint.trimmed().startsWith("secret");
}

} // namespace

SelectionSnapshotter::SelectionSnapshotter(QObject* receiver, Deliver deliver, qint64 maxTargetBytes)
    : m_receiver(receiver)
    , m_deliver(std::move(deliver))
    , m_maxTargetBytes(maxTargetBytes)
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

QString SelectionSnapshotter::PictureTarget(const QStringList& offered)
{
    const QString png = QStringLiteral("image/png");
    if (offered.contains(png))
        return png;
    for (const QString& target : offered) {
        if (target.startsWith(QLatin1String("image/")) && DecodablePictureTypes().contains(target))
            return target;
    }
    return {};
}

bool SelectionSnapshotter::Start(const QByteArray& displayName, SelectionSnapshot* initial)
{
    if (displayName.isEmpty())
        return false;
    // Check once that the server is there and has XFixes, so the caller can fall back.
    {
        X11Connection probe(displayName);
        int eventBase = 0;
        int errorBase = 0;
        if (!probe.display() || !XFixesQueryExtension(probe.display(), &eventBase, &errorBase))
            return false;
    }
    if (::pipe2(m_wakePipe, O_CLOEXEC) != 0)
        return false;
    DecodablePictureTypes(); // Qt's image plugins are looked up here, not on the reader's thread
    m_displayName = displayName;
    QMutexLocker locker(&m_initialLock);
    start();
    // Joining the watch examines what is there at once; an owner that does not answer soon
    // only delays that first look, never the start.
    if (m_initialReady.wait(&m_initialLock, QDeadlineTimer(kAnswerTimeoutMs)) && m_initial)
        *initial = *m_initial;
    m_startReturned = true;
    // A reader that could not connect after all leaves the caller to Qt's clipboard.
    return !m_failed;
}

void SelectionSnapshotter::run()
{
    X11Connection connection(m_displayName);
    Display* display = connection.display();
    if (!display) {
        QMutexLocker locker(&m_initialLock);
        m_failed = true;
        m_initialReady.wakeAll();
        return;
    }
    SelectionReader reader(display, m_maxTargetBytes);
    QHash<Atom, QString> atomNames;
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const QString hintName = QStringLiteral("x-kde-passwordManagerHint");

    const auto deliver = [this](const SelectionSnapshot& snapshot) {
        QMetaObject::invokeMethod(m_receiver, [deliver = m_deliver, snapshot] { deliver(snapshot); },
                                  Qt::QueuedConnection);
    };
    // Reads one target of the copy; nullopt when refused, not answered in time, or cut off by
    // the next copy (then it is lost).
    const auto read = [&](const QString& name, Time time, SelectionSnapshot* snapshot) -> std::optional<QByteArray> {
        Transfer* transfer = reader.Request(XInternAtom(display, name.toUtf8().constData(), False), time);
        reader.Wait(m_stop);
        if (transfer->state == TransferState::TooLarge)
            snapshot->tooLarge = true;
        if (transfer->state == TransferState::Superseded)
            snapshot->lost << name;
        if (transfer->state != TransferState::Done)
            return std::nullopt;
        return transfer->bytes;
    };
    const auto readCopy = [&](Window owner, Time time) {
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
        reader.BeginCopy();
        // The list of targets and the text in one go: a quick copy after this one takes the
        // selection away within milliseconds.
        Transfer* targets = reader.Request(reader.TargetsAtom(), time);
        Transfer* text = reader.Request(utf8, time);
        XFlush(display);
        snapshot.ownerExecutable = WindowExecutableName(display, owner); // while the owner answers
        reader.Wait(m_stop);
        if (targets->state != TransferState::Done) {
            reader.EndCopy();
            return snapshot;
        }
        snapshot.targets = AtomNames(display, targets->bytes, &atomNames);
        const bool textOffered = snapshot.targets.contains(QStringLiteral("UTF8_STRING"));
        if (textOffered && text->state == TransferState::Done)
            snapshot.data.insert(QStringLiteral("UTF8_STRING"), text->bytes);
        if (textOffered && text->state == TransferState::Superseded)
            snapshot.lost << QStringLiteral("UTF8_STRING");
        snapshot.tooLarge = textOffered && text->state == TransferState::TooLarge;

        QList<QStringList> groups = TargetGroups();
        const QString picture = PictureTarget(snapshot.targets);
        if (!picture.isEmpty())
            groups.append(QStringList{picture}); // the largest, so the last
        for (const QStringList& group : groups) {
            if (snapshot.tooLarge || m_stop)
                break;
            const auto offered = std::find_if(group.begin(), group.end(),
                                              [&](const QString& t) { return snapshot.targets.contains(t); });
            if (offered == group.end())
                continue;
            // Read already with the list of targets.
            if (std::any_of(group.begin(), group.end(), [&](const QString& t) { return snapshot.data.contains(t); }))
                continue;
            // The page address only goes with HTML.
            if (group.first() == QLatin1String("text/x-moz-url-priv") && !snapshot.data.contains(QStringLiteral("text/html")))
                continue;
            // The cut marker only goes with a file list.
            if (group.first() == QLatin1String("application/x-kde-cutselection")
                && !snapshot.data.contains(QStringLiteral("text/uri-list")))
                continue;
            // Requests from now on would reach the next owner: what came is this copy, and what
            // it offered beyond that is lost, so that it never passes for a copy without it.
            if (reader.OwnerChanged()) {
                snapshot.lost << *offered;
                if (*offered == hintName)
                    snapshot.data.insert(hintName, QByteArray("secret"));
                continue;
            }
            std::optional<QByteArray> bytes = read(*offered, time, &snapshot);
            // A hint that did not come through counts as secret: better lose a copy than keep a
            // password.
            if (*offered == hintName && !bytes && !snapshot.tooLarge)
                bytes = QByteArray("secret");
            if (bytes)
                snapshot.data.insert(*offered, *bytes);
            // Secret content is not read any further.
            if (*offered == hintName && IsSecretHint(snapshot.data.value(hintName)))
                break;
        }
        // A refused copy keeps nothing of it, so no part of it passes for the whole.
        if (snapshot.tooLarge)
            snapshot.data.clear();
        reader.EndCopy();
        return snapshot;
    };

    // What the clipboard holds when watching starts goes to Start(), not through a change,
    // unless Start() stopped waiting for it.
    {
        SelectionSnapshot initial = readCopy(XGetSelectionOwner(display, reader.Clipboard()), CurrentTime);
        QMutexLocker locker(&m_initialLock);
        if (m_startReturned) {
            deliver(initial);
        } else {
            m_initial = std::move(initial);
            m_initialReady.wakeAll();
        }
    }

    // A copy replaced before anything of it could be read still counts as a copy the user made.
    const auto deliverSuperseded = [&] {
        SelectionSnapshot superseded;
        superseded.owned = true;
        superseded.superseded = true;
        deliver(superseded);
    };
    while (!m_stop) {
        const std::optional<XEvent> change = reader.TakeChange();
        for (int unread = reader.TakeUnreadCopies(); unread > 0; --unread)
            deliverSuperseded();
        if (!change) {
            reader.PumpOne(-1, m_wakePipe[0]);
            continue;
        }
        const auto* notify = reinterpret_cast<const XFixesSelectionNotifyEvent*>(&*change);
        const SelectionSnapshot snapshot = readCopy(notify->owner, notify->selection_timestamp);
        // An empty clipboard that is already taken again is nothing to put back; own writes
        // always pass, their change clears what the window thread waits for.
        if (!snapshot.owned && reader.HasPendingChange())
            continue;
        if (snapshot.owned && !snapshot.ownedBySelf && reader.OwnerChanged() && snapshot.targets.isEmpty()
            && !snapshot.tooLarge) {
            deliverSuperseded();
            continue;
        }
        deliver(snapshot);
    }
}
