#include "browse/preview/WebModule.h"

#include "platform/RuntimeModule.h"

#include <QByteArray>
#include <QtGlobal>

namespace {

QtMessageHandler g_previousHandler = nullptr;

// Opened late, WebEngine finds that the application was not started with a shared OpenGL
// context and says so on every start of a preview. Asking for one at start-up
// (Qt::AA_ShareOpenGLContexts) would load the OpenGL driver in every session, which is what the
// module is there to avoid; the module makes that context itself when it is opened, so the
// message is no news to the user. WebEngine's report of its set-up (an info message) goes too.
// Nothing else is filtered.
void DropLateWebEngineNotice(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("Qt WebEngine seems to be initialized from a plugin")))
        return;
    if (type == QtInfoMsg && context.category && qstrcmp(context.category, "qt.webenginecontext") == 0)
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    else
        qt_message_output(type, context, message);
}

// Pages are drawn with the GPU off: the same pictures on every desktop and driver. Appended, so
// the user's own flags stay.
void ChooseSoftwareRendering()
{
    constexpr char kFlags[] = "QTWEBENGINE_CHROMIUM_FLAGS";
    const QByteArray flags = qgetenv(kFlags);
    if (flags.split(' ').contains("--disable-gpu"))
        return;
    qputenv(kFlags, flags.isEmpty() ? QByteArray("--disable-gpu") : flags + " --disable-gpu");
}

} // namespace

WebModule* LoadWebModule(QString* error)
{
    // Kept once opened; a failure is tried again next time (the cost is a look at a folder).
    static WebModule* module = nullptr;
    if (module)
        return module;
    static const bool prepared = [] {
        ChooseSoftwareRendering();
        g_previousHandler = qInstallMessageHandler(DropLateWebEngineNotice);
        return true;
    }();
    Q_UNUSED(prepared);
    QString reason;
    const auto entry =
        reinterpret_cast<WebModuleEntry>(ResolveRuntimeModule(QStringLiteral("webpreview"), kWebModuleEntry, &reason));
    if (entry) {
        module = entry();
        if (!module)
            reason = QStringLiteral("the module has no web view to give");
    }
    if (error)
        *error = reason;
    return module;
}
