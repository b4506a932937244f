// clipboard_replay FOLDER
//
// Plays a program that copied: owns the CLIPBOARD selection with every target of a recorded
// copy (tests/fixtures/clipboard/<name>/) and answers requests with the recorded bytes, until
// another program takes the selection or SIGTERM/SIGINT arrives. Prints "ready" once it owns the
// selection, then "request <target>" for every target asked for, so a test can check what a
// reader fetched.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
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

class SelectionOwner {
public:
    SelectionOwner(Display* display, const Recording& recording)
        : m_display(display), m_recording(recording),
          m_window(XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)),
          m_clipboard(Intern("CLIPBOARD")), m_targets(Intern("TARGETS")),
          m_multiple(Intern("MULTIPLE")), m_timestamp(Intern("TIMESTAMP")),
          m_atomPair(Intern("ATOM_PAIR"))
    {
        XSelectInput(display, m_window, PropertyChangeMask);
        // Data larger than one request would need the INCR protocol; the recordings stay below.
        const long maxRequest = XExtendedMaxRequestSize(display) > 0 ? XExtendedMaxRequestSize(display)
                                                                     : XMaxRequestSize(display);
        m_maxBytes = std::size_t(maxRequest) * 4 - 1024;
    }

    ~SelectionOwner() { XDestroyWindow(m_display, m_window); }

    bool TakeSelection()
    {
        m_time = ServerTime();
        XSetSelectionOwner(m_display, m_clipboard, m_window, m_time);
        return XGetSelectionOwner(m_display, m_clipboard) == m_window;
    }

    // False once the selection is lost.
    bool Handle(const XEvent& event)
    {
        if (event.type == SelectionClear && event.xselectionclear.selection == m_clipboard)
            return false;
        if (event.type == SelectionRequest)
            Answer(event.xselectionrequest);
        return true;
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
        if (bytes.size() > m_maxBytes) {
            std::fprintf(stderr, "clipboard_replay: %s is too large for one request\n", targetName.c_str());
            return false;
        }
        if (targetName == "PIXMAP" && bytes.size() == sizeof(long)) {
            long pixmap = 0;
            std::memcpy(&pixmap, bytes.data(), sizeof pixmap);
            XChangeProperty(m_display, requestor, property, XA_PIXMAP, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&pixmap), 1);
            return true;
        }
        // TEXT is answered in its actual encoding; everything else is typed by its own name.
        const Atom type = targetName == "TEXT" ? Intern("COMPOUND_TEXT") : target;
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

    Display* m_display;
    const Recording& m_recording;
    Window m_window;
    Atom m_clipboard;
    Atom m_targets;
    Atom m_multiple;
    Atom m_timestamp;
    Atom m_atomPair;
    Time m_time = CurrentTime;
    std::size_t m_maxBytes = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: clipboard_replay RECORDING-FOLDER\n");
        return 2;
    }
    Recording recording;
    if (!LoadRecording(argv[1], &recording))
        return 2;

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
    int status = 0;
    {
        SelectionOwner owner(display, recording);
        if (!owner.TakeSelection()) {
            std::fprintf(stderr, "clipboard_replay: could not own the clipboard\n");
            status = 1;
        } else {
            std::printf("ready\n");
            std::fflush(stdout);
            bool owning = true;
            while (owning && !g_stopRequested) {
                while (owning && XPending(display) > 0) {
                    XEvent event;
                    XNextEvent(display, &event);
                    owning = owner.Handle(event);
                }
                if (!owning || g_stopRequested)
                    break;
                pollfd connection{ConnectionNumber(display), POLLIN, 0};
                ppoll(&connection, 1, nullptr, &waitMask);
            }
        }
    }
    XCloseDisplay(display);
    return status;
}
