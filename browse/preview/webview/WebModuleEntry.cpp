#include "browse/preview/WebModule.h"
#include "browse/preview/webview/MediaPage.h"
#include "browse/preview/webview/SafeWebView.h"

#include <QWebEngineLoadingInfo>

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
                                 changed(info.status() != QWebEngineLoadingInfo::LoadStartedStatus, info.url());
                             });
        }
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
    static Module module;
    return &module;
}
