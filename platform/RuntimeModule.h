#pragma once

#include <QFunctionPointer>
#include <QString>
#include <QStringList>

// Parts that pull in large libraries are shared libraries ("modules") opened on first use.
//
// Where a module is looked for, in this order:
// - the folder named by the TUCKIN_MODULE_DIR environment variable, alone, when it is set (for
//   tests, whose programs lie in a subfolder of the build tree);
// - the executable's own folder (the build tree puts the modules beside the program);
// - <executable's folder>/../lib/tuckin/ (an install under a prefix: bin/tuckin beside
//   lib/tuckin/libtuckin_<name>.so).
QStringList RuntimeModuleFolders();

// Opens libtuckin_<name>.so from the first folder above that holds it (a module stays open) and
// returns the function named entry; nullptr with the reason in *error when there is none.
QFunctionPointer ResolveRuntimeModule(const QString& name, const char* entry, QString* error = nullptr);
