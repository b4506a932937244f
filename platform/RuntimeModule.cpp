#include "platform/RuntimeModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

QStringList RuntimeModuleFolders()
{
    const QString overridden = qEnvironmentVariable("TUCKIN_MODULE_DIR");
    if (!overridden.isEmpty())
        return {QDir::cleanPath(overridden)};
    const QString own = QCoreApplication::applicationDirPath();
    return {own, QDir::cleanPath(own + QStringLiteral("/../lib/tuckin"))};
}

QFunctionPointer ResolveRuntimeModule(const QString& name, const char* entry, QString* error)
{
    const QString fileName = QStringLiteral("libtuckin_") + name + QStringLiteral(".so");
    const QStringList folders = RuntimeModuleFolders();
    for (const QString& folder : folders) {
        const QString path = folder + u'/' + fileName;
        if (!QFileInfo(path).isFile())
            continue;
        QLibrary library(path);
        // The module's classes may outlive any handle to it: it is never unloaded.
        library.setLoadHints(QLibrary::PreventUnloadHint);
        if (!library.load()) {
            if (error)
                *error = library.errorString();
            return nullptr;
        }
        if (const QFunctionPointer function = library.resolve(entry))
            return function;
        if (error)
            *error = library.errorString();
        return nullptr;
    }
    if (error)
        *error = QStringLiteral("%1 was not found in %2").arg(fileName, folders.join(QStringLiteral(", ")));
    return nullptr;
}
