#include "browse/preview/WebModule.h"
#include "browse/preview/webview/MediaPage.h"
#include "browse/preview/webview/SafeWebView.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QWebEngineLoadingInfo>

// Qt's own setter of the context that every OpenGL context shares with (exported by Qt Gui,
// declared in its private headers).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

class Module : public WebModule {
public:
    PreviewWebView* CreateWebView(QWidget* parent, WebViewHooks hooks) override
    {
        auto* view = new SafeWebView(parent);
        if (hooks.downloadRefused)
            QObject::connect(view, &SafeWebView::downloadRefused, view, hooks.downloadRefused);
        if (hooks.linkClicked)
            QObject::connect(view, &SafeWebView::linkClicked, view, hooks.linkClicked);
        if (hooks.loadingChanged) {
            QObject::connect(view->page(), &QWebEnginePage::loadingChanged, view,
                             [changed = hooks.loadingChanged](const QWebEngineLoadingInfo& info) {
                                 WebLoadFailure failure;
                                 failure.failed = info.status() == QWebEngineLoadingInfo::LoadFailedStatus;
                                 if (failure.failed) {
                                     failure.httpStatus =
                                         info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain;
                                     failure.code = info.errorCode();
                                     failure.engineText = info.errorString();
                                 }
                                 changed(info.status() != QWebEngineLoadingInfo::LoadStartedStatus, info.url(),
                                         failure);
                             });
        }
        if (hooks.addressReached)
            QObject::connect(view->page(), &QWebEnginePage::urlChanged, view, hooks.addressReached);
        return view;
    }

    PreviewMediaPage* CreateMediaPage(QWidget* parent, const MediaPageLabels& labels) override
    {
        return new MediaPage(labels, parent);
    }
};

} // namespace

extern "C" Q_DECL_EXPORT WebModule* TuckinWebModule()
{
    // WebEngine expects the context that windows share, which Qt makes at start only when asked
    // to (and then loads the OpenGL driver in every session). Opened late, the module makes it
    // now, before the first view: the driver is loaded the first time a page is shown. Pages are
    // drawn by Qt Quick's software renderer with the GPU off, the same on every desktop.
    static const bool prepared = [] {
        if (!QOpenGLContext::globalShareContext()) {
            auto* context = new QOpenGLContext(QCoreApplication::instance());
            if (context->create())
                qt_gl_set_global_share_context(context);
            else
                delete context;
        }
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return true;
    }();
    (void)prepared;
    static Module module;
    return &module;
}
