#pragma once

#include "browse/preview/WebModule.h"

#include <QPointF>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

class QMouseEvent;
class QWebEngineProfile;
class PreviewRequestGuard;

// Which mouse events the preview keeps from the page: any right-button press or release, double
// clicks, and the press that would make a double click out of two single ones (the page counts
// clicks itself from press times and places, so dropping the double-click event alone is not
// enough). The release of a dropped press is dropped as well.
class PreviewMouseGuard {
public:
    bool Discard(const QMouseEvent& event);

private:
    bool m_hadPress = false;
    quint64 m_lastPressTime = 0;
    QPointF m_lastPressPosition;
    bool m_discardRelease = false;
};

// The web view of the preview. Copied HTML and captured files are untrusted, so the view runs in
// its own off-the-record profile with scripts, plugins and new windows off, refuses every
// download, and ignores right-button presses and double clicks.
//
// A local file is shown alone: nothing else is fetched for it, neither from the network nor from
// other local files, and a link followed in it is handed out (linkClicked) instead of navigating.
// A remote address may load the page's own resources.
class SafeWebView : public QWebEngineView, public PreviewWebView {
    Q_OBJECT

public:
    explicit SafeWebView(QWidget* parent = nullptr);
    ~SafeWebView() override;

    QWidget* Widget() override { return this; }
    void LoadLocalFile(const QString& path) override;
    void LoadRemote(const QUrl& address) override;
    void LoadSignInPage(const QUrl& address) override;
    // Stops loading and shows an empty page.
    void Clear() override;

    // True while the page shown was loaded from a remote address.
    bool ShowsRemote() const override { return m_remote; }

    // Always nullptr: no page opens another window. Public so that it can be checked.
    QWebEngineView* createWindow(QWebEnginePage::WebWindowType type) override;

signals:
    // A download was asked for and cancelled.
    void downloadRefused();
    // A page tried to open a window.
    void windowRefused();
    // A link in a local page was followed by the user.
    void linkClicked(const QUrl& url);
    // A mouse event was kept from the page.
    void mouseEventDiscarded();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void GuardChildWidgets();
    // Scripts run only for a sign-in page.
    void AllowScripts(bool allow);

    std::unique_ptr<PreviewRequestGuard> m_requestGuard;
    QWebEngineProfile* m_profile;
    QWebEnginePage* m_page;
    PreviewMouseGuard m_mouseGuard;
    bool m_remote = false;
};
