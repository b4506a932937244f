#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// The web view and the media player pull in Qt WebEngine and Qt Multimedia, which cost start-up
// time and memory that most sessions never use. They live in a module (libtuckin_webpreview.so)
// opened the first time a page or a media file is shown; the program itself links neither.
// These interfaces are all the preview knows of them. Plain classes, not QObjects: the widgets
// behind them are the module's, and their signals reach the pane through the hooks.

// How a load ended when it failed, as the engine tells it.
struct WebLoadFailure {
    bool failed = false;
    bool httpStatus = false; // code is the server's HTTP status, else the engine's network error
    int code = 0;
    QString engineText;
};

// What the web view tells the pane.
struct WebViewHooks {
    // A download was asked for and cancelled.
    std::function<void()> downloadRefused;
    // A link in a local page was followed by the user.
    std::function<void(const QUrl&)> linkClicked;
    // A page started (finished false) or ended loading, well or not (failure.failed).
    std::function<void(bool finished, const QUrl& url, const WebLoadFailure& failure)> loadingChanged;
    // The view's address changed (a load, a redirect, a jump within the page).
    std::function<void(const QUrl& url)> addressReached;
};

// The preview's web view. Copied HTML and captured files are untrusted: scripts, plugins, new
// windows and downloads are off; a local file is shown alone.
class PreviewWebView {
public:
    virtual ~PreviewWebView() = default;
    // The widget itself; its parent owns it.
    virtual QWidget* Widget() = 0;
    virtual void LoadLocalFile(const QString& path) = 0;
    virtual void LoadRemote(const QUrl& address) = 0;
    // A remote sign-in page, the one page shown with scripts on; the next load of anything
    // else turns them off again.
    virtual void LoadSignInPage(const QUrl& address) = 0;
    // Stops loading and shows an empty page.
    virtual void Clear() = 0;
    // True while the page shown was loaded from a remote address.
    virtual bool ShowsRemote() const = 0;
};

// The texts of the media page's button, translated by the caller.
struct MediaPageLabels {
    QString play;
    QString pause;
};

// Plays a sound or video file in the preview.
class PreviewMediaPage {
public:
    virtual ~PreviewMediaPage() = default;
    virtual QWidget* Widget() = 0;
    // Makes the file ready to play from its beginning; the user starts it.
    virtual void Offer(const QString& path) = 0;
    // Stops and lets go of the file.
    virtual void Stop() = 0;
    // The file being played; empty after Stop.
    virtual QUrl Source() const = 0;
};

// What the module makes. The widgets are made with the parent given, which owns them.
class WebModule {
public:
    virtual ~WebModule() = default;
    virtual PreviewWebView* CreateWebView(QWidget* parent, WebViewHooks hooks) = 0;
    virtual PreviewMediaPage* CreateMediaPage(QWidget* parent, const MediaPageLabels& labels) = 0;
};

// The module's one entry point, looked up by this name.
inline constexpr const char kWebModuleEntry[] = "TuckinWebModule";
using WebModuleEntry = WebModule* (*)();

// Opens the module on the first call and keeps it open; later calls give the same answer.
// nullptr when it cannot be opened, with the loader's reason in *error.
WebModule* LoadWebModule(QString* error = nullptr);
