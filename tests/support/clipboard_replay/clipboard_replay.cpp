// clipboard_replay [--chunk BYTES] [--answer-after MS] FOLDER [--switch-on TARGET FOLDER | --after MS FOLDER]...
//
// Plays a program that copied: owns the CLIPBOARD selection with every target of a recorded
// copy (tests/fixtures/clipboard/<name>/) and answers requests with the recorded bytes, until
// another program takes the selection or SIGTERM/SIGINT arrives. Prints "ready" once it owns the
// selection, then "request <target>" for every target asked for, so a test can check what a
// reader fetched.
//
// --chunk BYTES: targets larger than this go in pieces of this size (the INCR protocol), as
//   programs do with large copies; without it, only targets too large for one request do.
// --switch-on TARGET FOLDER: right after answering a request for TARGET, the next copy (from
//   FOLDER, with a window of its own) takes the selection, the way a user copies again within
//   milliseconds; transfers already started go on to their end. Prints "ready" again.
// --after MS FOLDER: the next copy takes the selection MS milliseconds after the one before
//   took it, whatever was asked for meanwhile: a user copying again and again.
// --answer-after MS: every request is answered MS milliseconds after it came, as a busy office
//   program does; requests meanwhile wait their turn.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t g_stopRequested = 0;

void RequestStop(int)
{
    g_stopRequested = 1;
}

// Requestors may vanish before the answer arrives; that must not end the program.
int ReportXError(Display* display, XErrorEvent* error)
{
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "clipboard_replay: X error ignored: %s\n", text);
    return 0;
}

bool IsProtocolTarget(const std::string& name)
{
    return name == "TARGETS" || name == "MULTIPLE" || name == "TIMESTAMP" || name == "SAVE_TARGETS";
}

std::string FileNameOf(const std::string& target)
{
    std::string name;
    for (const char c : target)
        name += c == '/' ? std::string("%2F") : std::string(1, c);
    return name;
}

bool ReadFile(const std::filesystem::path& path, std::string* bytes)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    std::ifstream file(path, std::ios::binary);
    if (error || !file)
        return false;
    bytes->resize(size);
    return bool(file.read(bytes->data(), std::streamsize(size)));
}

struct Recording {
    // Targets in the order the owner offered them, protocol targets included.
    std::vector<std::string> targets;
    std::map<std::string, std::string> bytes;
};

bool LoadRecording(const std::filesystem::path& folder, Recording* recording)
{
    std::ifstream list(folder / "targets.txt");
    if (!list) {
        std::fprintf(stderr, "clipboard_replay: cannot read %s\n", (folder / "targets.txt").c_str());
        return false;
    }
    for (std::string target; std::getline(list, target);) {
        if (!target.empty() && target.back() == '\r')
            target.pop_back();
        if (target.empty())
            continue;
        if (IsProtocolTarget(target)) {
            recording->targets.push_back(target);
            continue;
        }
        std::string bytes;
        // Names too long for a file keep their type and lose their parameters.
        const std::string shortName = FileNameOf(target.substr(0, target.find(';'))) + ";params-truncated";
        if (ReadFile(folder / FileNameOf(target), &bytes) || ReadFile(folder / shortName, &bytes)) {
            recording->targets.push_back(target);
            recording->bytes[target] = bytes;
        } else {
            std::fprintf(stderr, "clipboard_replay: no data for target %s, not offered\n", target.c_str());
        }
    }
    for (const char* needed : {"TARGETS", "TIMESTAMP"}) {
        bool listed = false;
        for (const std::string& target : recording->targets)
            listed = listed || target == needed;
        if (!listed)
            recording->targets.push_back(needed);
    }
    return true;
}

// One answer sent in pieces: each piece goes once the requestor deleted the one before; an
// empty piece ends it.
struct Incremental {
    Window requestor = None;
    Atom property = None;
    Atom type = None;
    const std::string* bytes = nullptr;
    std::size_t sent = 0;
    bool ended = false; // the empty piece went out
    time_t lastActivity = 0;
};

// The pieces of every incremental answer, whichever copy it belongs to.
class IncrementalSender {
public:
    IncrementalSender(Display* display, std::size_t chunk) : m_display(display), m_chunk(chunk) {}

    std::size_t Chunk() const { return m_chunk; }

    void Begin(Window requestor, Atom property, Atom type, const std::string& bytes)
    {
        // The requestor's deletions are what we wait for.
        XSelectInput(m_display, requestor, PropertyChangeMask);
        const long size = long(bytes.size());
        XChangeProperty(m_display, requestor, property, XInternAtom(m_display, "INCR", False), 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        m_transfers.push_back({requestor, property, type, &bytes, 0, false, time(nullptr)});
    }

    void Handle(const XEvent& event)
    {
        if (event.type != PropertyNotify || event.xproperty.state != PropertyDelete)
            return;
        for (std::size_t i = 0; i < m_transfers.size(); ++i) {
            Incremental& transfer = m_transfers[i];
            if (transfer.requestor != event.xproperty.window || transfer.property != event.xproperty.atom)
                continue;
            if (transfer.ended) {
                m_transfers.erase(m_transfers.begin() + long(i));
                return;
            }
            const std::size_t size = std::min(m_chunk, transfer.bytes->size() - transfer.sent);
            XChangeProperty(m_display, transfer.requestor, transfer.property, transfer.type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(transfer.bytes->data() + transfer.sent),
                            int(size));
            transfer.sent += size;
            transfer.ended = size == 0;
            transfer.lastActivity = time(nullptr);
            XFlush(m_display);
            return;
        }
    }

    // A requestor that stopped reading for this long is given up on.
    void DropSilent(time_t seconds)
    {
        const time_t now = time(nullptr);
        for (std::size_t i = m_transfers.size(); i-- > 0;) {
            if (now - m_transfers[i].lastActivity > seconds)
                m_transfers.erase(m_transfers.begin() + long(i));
        }
    }

    bool Busy() const { return !m_transfers.empty(); }

private:
    Display* m_display;
    std::size_t m_chunk;
    std::vector<Incremental> m_transfers;
};

class SelectionOwner {
public:
    SelectionOwner(Display* display, const Recording& recording, IncrementalSender& sender)
        : m_display(display), m_recording(recording), m_sender(sender),
          m_window(XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)),
          m_clipboard(Intern("CLIPBOARD")), m_targets(Intern("TARGETS")),
          m_multiple(Intern("MULTIPLE")), m_timestamp(Intern("TIMESTAMP")),
          m_atomPair(Intern("ATOM_PAIR"))
    {
        XSelectInput(display, m_window, PropertyChangeMask);
    }

    ~SelectionOwner() { XDestroyWindow(m_display, m_window); }

    Window WindowId() const { return m_window; }

    bool TakeSelection()
    {
        m_time = ServerTime();
        XSetSelectionOwner(m_display, m_clipboard, m_window, m_time);
        return XGetSelectionOwner(m_display, m_clipboard) == m_window;
    }

    void Answer(const XSelectionRequestEvent& request)
    {
        // Clients of the old days name no property: the target's name serves as one.
        const Atom property = request.property == None ? request.target : request.property;
        bool converted = false;
        if (request.selection == m_clipboard && (request.time == CurrentTime || request.time >= m_time)) {
            converted = request.target == m_multiple ? ConvertMultiple(request.requestor, property)
                                                     : Convert(request.requestor, request.target, property);
        }
        XEvent notify{};
        notify.xselection.type = SelectionNotify;
        notify.xselection.display = m_display;
        notify.xselection.requestor = request.requestor;
        notify.xselection.selection = request.selection;
        notify.xselection.target = request.target;
        notify.xselection.property = converted ? property : None;
        notify.xselection.time = request.time;
        XSendEvent(m_display, request.requestor, False, NoEventMask, &notify);
        XFlush(m_display);
    }

private:
    Atom Intern(const std::string& name) const { return XInternAtom(m_display, name.c_str(), False); }

    // A timestamp from the server: the time of a property change on our own window.
    Time ServerTime()
    {
        const Atom stamp = Intern("CLIPBOARD_REPLAY_TIME");
        XChangeProperty(m_display, m_window, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        XWindowEvent(m_display, m_window, PropertyChangeMask, &event);
        return event.xproperty.time;
    }

    bool Convert(Window requestor, Atom target, Atom property)
    {
        char* name = XGetAtomName(m_display, target);
        const std::string targetName = name ? name : "";
        if (name)
            XFree(name);
        std::printf("request %s\n", targetName.c_str());
        std::fflush(stdout);

        if (target == m_targets) {
            std::vector<Atom> atoms;
            for (const std::string& offered : m_recording.targets)
                atoms.push_back(Intern(offered));
            XChangeProperty(m_display, requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
            return true;
        }
        if (target == m_timestamp) {
            const long time = long(m_time);
            XChangeProperty(m_display, requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&time), 1);
            return true;
        }
        const auto found = m_recording.bytes.find(targetName);
        if (found == m_recording.bytes.end())
            return false;
        const std::string& bytes = found->second;
        if (targetName == "PIXMAP" && bytes.size() == sizeof(long)) {
            long pixmap = 0;
            std::memcpy(&pixmap, bytes.data(), sizeof pixmap);
            XChangeProperty(m_display, requestor, property, XA_PIXMAP, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&pixmap), 1);
            return true;
        }
        // TEXT is answered in its actual encoding; everything else is typed by its own name.
        const Atom type = targetName == "TEXT" ? Intern("COMPOUND_TEXT") : target;
        if (bytes.size() > m_sender.Chunk()) {
            m_sender.Begin(requestor, property, type, bytes);
            return true;
        }
        XChangeProperty(m_display, requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
        return true;
    }

    // MULTIPLE: the property holds (target, property) pairs; a pair that fails gets None as target.
    bool ConvertMultiple(Window requestor, Atom property)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, requestor, property, 0, 1 << 16, False, m_atomPair, &type,
                               &format, &count, &remaining, &data) != Success || format != 32 || !data) {
            if (data)
                XFree(data);
            return false;
        }
        std::vector<Atom> pairs(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
        XFree(data);
        for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
            if (pairs[i] == m_multiple || !Convert(requestor, pairs[i], pairs[i + 1]))
                pairs[i] = None;
        }
        XChangeProperty(m_display, requestor, property, m_atomPair, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(pairs.data()), int(pairs.size()));
        return true;
    }

    Display* m_display;
    const Recording& m_recording;
    IncrementalSender& m_sender;
    Window m_window;
    Atom m_clipboard;
    Atom m_targets;
    Atom m_multiple;
    Atom m_timestamp;
    Atom m_atomPair;
    Time m_time = CurrentTime;
};

struct Copy {
    std::string folder;
    std::string switchOn; // the target whose request hands over to the next copy
    Recording recording;
    int afterMs = -1; // takes the selection this long after the copy before did; -1: on a request
};

using Clock = std::chrono::steady_clock;

// A request waiting for its answer (--answer-after).
struct DueRequest {
    XSelectionRequestEvent request;
    Clock::time_point due;
};

} // namespace

int main(int argc, char** argv)
{
    std::vector<Copy> copies;
    std::size_t chunk = 0;
    int answerAfterMs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--chunk" && i + 1 < argc) {
            chunk = std::stoul(argv[++i]);
        } else if (argument == "--answer-after" && i + 1 < argc && copies.empty()) {
            answerAfterMs = std::stoi(argv[++i]);
        } else if (argument == "--switch-on" && i + 2 < argc && !copies.empty()) {
            copies.back().switchOn = argv[++i];
            copies.push_back({argv[++i], {}, {}});
        } else if (argument == "--after" && i + 2 < argc && !copies.empty()) {
            const int afterMs = std::stoi(argv[++i]);
            copies.push_back({argv[++i], {}, {}, afterMs});
        } else if (argument.rfind("--", 0) != 0 && copies.empty()) {
            copies.push_back({argument, {}, {}});
        } else {
            copies.clear();
            break;
        }
    }
    if (copies.empty()) {
        std::fprintf(stderr, "usage: clipboard_replay [--chunk BYTES] [--answer-after MS] FOLDER "
                             "[--switch-on TARGET FOLDER | --after MS FOLDER]...\n");
        return 2;
    }
    for (Copy& copy : copies) {
        if (!LoadRecording(copy.folder, &copy.recording))
            return 2;
    }

    // The signals are let through only while waiting for the server, so none is lost between
    // the check and the wait.
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigset_t stopSignals;
    sigset_t waitMask;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "clipboard_replay: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(ReportXError);
    // Larger data than one request holds always goes in pieces.
    const long maxRequest = XExtendedMaxRequestSize(display) > 0 ? XExtendedMaxRequestSize(display)
                                                                 : XMaxRequestSize(display);
    const std::size_t largest = std::size_t(maxRequest) * 4 - 1024;
    IncrementalSender sender(display, chunk > 0 && chunk < largest ? chunk : largest);
    int status = 0;
    {
        std::vector<std::unique_ptr<SelectionOwner>> owners;
        Clock::time_point lastTake;
        const auto takeNext = [&] {
            owners.push_back(std::make_unique<SelectionOwner>(display, copies[owners.size()].recording, sender));
            lastTake = Clock::now();
            if (!owners.back()->TakeSelection())
                return false;
            std::printf("ready\n");
            std::fflush(stdout);
            return true;
        };
        // When the next copy is due to take over by time; nullopt when none is.
        const auto nextTake = [&]() -> std::optional<Clock::time_point> {
            if (owners.size() >= copies.size() || copies[owners.size()].afterMs < 0)
                return std::nullopt;
            return lastTake + std::chrono::milliseconds(copies[owners.size()].afterMs);
        };
        std::deque<DueRequest> waiting;
        bool owning = true;
        // Answers the request; false when the copy it hands over to could not take the selection.
        const auto answer = [&](const XSelectionRequestEvent& request) {
            for (std::size_t i = 0; i < owners.size(); ++i) {
                if (owners[i]->WindowId() != request.owner)
                    continue;
                owners[i]->Answer(request);
                char* name = XGetAtomName(display, request.target);
                const bool handOver = name && i + 1 == owners.size() && owners.size() < copies.size()
                    && copies[i].switchOn == name;
                if (name)
                    XFree(name);
                if (handOver && !takeNext())
                    return false;
                break;
            }
            return true;
        };
        const auto lostTheSelection = [&] {
            std::fprintf(stderr, "clipboard_replay: could not own the clipboard again\n");
            status = 1;
            owning = false;
        };
        if (!takeNext()) {
            std::fprintf(stderr, "clipboard_replay: could not own the clipboard\n");
            status = 1;
        } else {
            // Runs until the newest copy lost the selection and every transfer came to its end.
            while ((owning || sender.Busy() || !waiting.empty()) && !g_stopRequested) {
                while (XPending(display) > 0) {
                    XEvent event;
                    XNextEvent(display, &event);
                    if (event.type == SelectionClear && event.xselectionclear.window == owners.back()->WindowId()) {
                        owning = false;
                    } else if (event.type == SelectionRequest) {
                        if (answerAfterMs > 0 || !waiting.empty())
                            waiting.push_back({event.xselectionrequest, Clock::now() + std::chrono::milliseconds(answerAfterMs)});
                        else if (!answer(event.xselectionrequest))
                            lostTheSelection();
                    } else {
                        sender.Handle(event);
                    }
                }
                while (!waiting.empty() && waiting.front().due <= Clock::now()) {
                    const XSelectionRequestEvent request = waiting.front().request;
                    waiting.pop_front();
                    if (!answer(request))
                        lostTheSelection();
                }
                if (owning) {
                    if (const auto due = nextTake(); due && *due <= Clock::now() && !takeNext())
                        lostTheSelection();
                }
                sender.DropSilent(10);
                if ((!owning && !sender.Busy() && waiting.empty()) || g_stopRequested)
                    break;
                // Sleeps until the server says something, or the next answer or copy is due.
                Clock::time_point wake = Clock::now() + std::chrono::seconds(1);
                if (!waiting.empty())
                    wake = std::min(wake, waiting.front().due);
                if (const auto due = nextTake(); owning && due)
                    wake = std::min(wake, *due);
                const auto wait = std::max(Clock::duration::zero(), wake - Clock::now());
                const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
                const timespec timeout{time_t(seconds.count()),
                                       long(std::chrono::duration_cast<std::chrono::nanoseconds>(wait - seconds).count())};
                if (XPending(display) > 0)
                    continue;
                pollfd connection{ConnectionNumber(display), POLLIN, 0};
                ppoll(&connection, 1, &timeout, &waitMask);
            }
        }
    }
    XCloseDisplay(display);
    return status;
}
