/*
 * Shows local files and remote pages in a WebEngine view with a profile of its own. Each load
 * first sets the remote flag, the page's script setting and the request guard's rule, and only
 * then starts. The guard checks requests against the one local document, and the page asks it for
 * that document to decide whether a clicked link stays in the view or goes out as linkClicked.
 * Mouse input to the view's child widgets passes an event filter, which drops what the mouse guard
 * discards.
 */
#include "browse/preview/webview/SafeWebView.h"

#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QStyleHints>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

#include <functional>
#include <utility>

// Holds a local page to itself: while a local file is shown, every request but the file's own
// (and inline data) is blocked.
class PreviewRequestGuard : public QWebEngineUrlRequestInterceptor {
public:
    // Flag and address change under one lock, so no request is judged by the new flag and the old
    // address. An empty address, as Clear passes, matches no file: only the inline schemes get
    // through.
    void AllowOnly(const QUrl& document)
    {
        QMutexLocker lock(&m_mutex);
        m_local = true;
        m_document = document;
    }
    void AllowAll()
    {
        QMutexLocker lock(&m_mutex);
        m_local = false;
        m_document.clear();
    }
    // Empty while remote pages are allowed and after Clear; the page takes an empty answer to mean
    // that links stay in the view.
    QUrl LocalDocument()
    {
        QMutexLocker lock(&m_mutex);
        return m_document;
    }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        QMutexLocker lock(&m_mutex);
        if (!m_local)
            return;
        const QUrl url = info.requestUrl();
        const QString scheme = url.scheme();
        if (scheme == QLatin1String("data") || scheme == QLatin1String("about") || scheme == QLatin1String("blob"))
            return;
        info.block(url.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery) != m_document);
    }

private:
    QMutex m_mutex;
    // Starts as local with no document, so before the first load only the inline schemes pass.
    bool m_local = true;
    QUrl m_document;
};

namespace {

class PreviewPage : public QWebEnginePage {
public:
    PreviewPage(QWebEngineProfile* profile, QObject* parent, PreviewRequestGuard& guard,
                std::function<void()> onWindow, std::function<void(const QUrl&)> onLink)
        : QWebEnginePage(profile, parent)
        , m_guard(guard)
        , m_onWindow(std::move(onWindow))
        , m_onLink(std::move(onLink))
    {
    }

protected:
    QWebEnginePage* createWindow(WebWindowType) override
    {
        m_onWindow();
        return nullptr;
    }

    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        // Loads started by the view, and whatever happens in subframes, are not links to hand out;
        // the request guard still judges them.
        if (type != NavigationTypeLinkClicked || !isMainFrame)
            return true;
        const QUrl document = m_guard.LocalDocument();
        // Links of remote pages stay in the view; a local page is a copied item whose links
        // belong to the user's own browser. A jump inside the page itself stays.
        if (document.isEmpty() || url.adjusted(QUrl::RemoveFragment) == document)
            return true;
        // Only the fragment was taken off here, unlike in the request guard: from a.html, a link
        // to a.html#top stays, while one to a.html?x=1 is handed out.
        m_onLink(url);
        return false;
    }

private:
    PreviewRequestGuard& m_guard;
    std::function<void()> m_onWindow;
    std::function<void(const QUrl&)> m_onLink;
};

} // namespace

// Answers true when the event is to be kept from the page. A press leaves its verdict in
// m_discardRelease for the release that follows, which clears it again.
bool PreviewMouseGuard::Discard(const QMouseEvent& event)
{
    switch (event.type()) {
    case QEvent::MouseButtonDblClick:
        return true;
    case QEvent::MouseButtonPress: {
        const QStyleHints* hints = QGuiApplication::styleHints();
        // A repeat must be both soon and near. With an interval of 400 ms, presses on one spot at
        // 0, 300 and 600 ms give pass, drop, drop: the third is measured from 300, not from 0. A
        // press further away than the drag distance passes at once.
        const bool quickRepeat = m_hadPress
            && event.timestamp() - m_lastPressTime <= static_cast<quint64>(hints->mouseDoubleClickInterval())
            && (event.position() - m_lastPressPosition).manhattanLength() <= hints->startDragDistance();
        // Every press restarts the interval, so a burst of clicks lets only its first through.
        m_hadPress = true;
        m_lastPressTime = event.timestamp();
        m_lastPressPosition = event.position();
        m_discardRelease = quickRepeat || event.button() == Qt::RightButton;
        return m_discardRelease;
    }
    case QEvent::MouseButtonRelease: {
        const bool discard = m_discardRelease || event.button() == Qt::RightButton;
        m_discardRelease = false;
        return discard;
    }
    default:
        return false;
    }
}

SafeWebView::SafeWebView(QWidget* parent)
    : QWebEngineView(parent)
    , m_requestGuard(std::make_unique<PreviewRequestGuard>())
    , m_profile(new QWebEngineProfile(this))
{
    // A profile made without a storage name is off the record; cookies and cache live in memory
    // and end with this view.
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setUrlRequestInterceptor(m_requestGuard.get());

    QWebEngineSettings* settings = m_profile->settings();
    // These are the profile's values. AllowScripts overrides only the first of them on the page,
    // so the others hold for a sign-in page too.
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    // A page that takes the focus makes the view activate its window: a page shown after a
    // copy must never pull the window in front of the application copied from.
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);

    connect(m_profile, &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest* download) {
        download->cancel();
        emit downloadRefused();
    });

    m_page = new PreviewPage(
        m_profile, this, *m_requestGuard, [this] { emit windowRefused(); },
        [this](const QUrl& url) { emit linkClicked(url); });
    setPage(m_page);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    // Children made while the base class was being constructed were announced to its event(), not
    // to the override below, so they are picked up here.
    GuardChildWidgets();
}

SafeWebView::~SafeWebView()
{
    // A profile must outlive its pages, and the guard its profile.
    delete m_page;
    // Left to QObject, the children would go in the order they were made, the profile before its
    // page, and the guard, a member, before both.
    delete m_profile;
}

void SafeWebView::LoadLocalFile(const QString& path)
{
    const QUrl url = QUrl::fromLocalFile(path);
    m_remote = false;
    AllowScripts(false);
    // Must come before load(): the file's own request is checked as well, and would be blocked
    // against the previous document.
    m_requestGuard->AllowOnly(url);
    load(url);
}

void SafeWebView::LoadRemote(const QUrl& address)
{
    m_remote = true;
    AllowScripts(false);
    m_requestGuard->AllowAll();
    load(address);
}

void SafeWebView::LoadSignInPage(const QUrl& address)
{
    m_remote = true;
    // Scripts stay on for whatever the sign-in page leads to, until LoadLocalFile, LoadRemote or
    // Clear turns them off.
    AllowScripts(true);
    m_requestGuard->AllowAll();
    load(address);
}

void SafeWebView::AllowScripts(bool allow)
{
    // The page's own settings, over the profile's, which keep scripts off.
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, allow);
}

void SafeWebView::Clear()
{
    stop();
    m_remote = false;
    AllowScripts(false);
    // The blank page still loads, since the guard lets the about scheme pass before it compares
    // addresses.
    m_requestGuard->AllowOnly(QUrl());
    load(QUrl(QStringLiteral("about:blank")));
}

QWebEngineView* SafeWebView::createWindow(QWebEnginePage::WebWindowType)
{
    emit windowRefused();
    return nullptr;
}

bool SafeWebView::event(QEvent* event)
{
    // The widget that receives the input is created and replaced by the view as pages change.
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) {
        // A child can be announced by both events; installing the same filter again does not make
        // it run twice.
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child && child->isWidgetType())
            child->installEventFilter(this);
    }
    return QWebEngineView::event(event);
}

bool SafeWebView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        if (m_mouseGuard.Discard(*static_cast<QMouseEvent*>(event))) {
            emit mouseEventDiscarded();
            return true;
        }
        break;
    // The keyboard can ask for a menu too, with no mouse press for the guard to drop.
    case QEvent::ContextMenu:
        return true;
    default:
        break;
    }
    return QWebEngineView::eventFilter(watched, event);
}

void SafeWebView::GuardChildWidgets()
{
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}
