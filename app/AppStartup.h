#pragma once

#include "common/AppFolders.h"

#include <QStringList>

// The folders of an app home with the installation's cipher key applied and the working folder
// redirected where the bootstrap settings file says (when that folder holds a data folder).
// Creates nothing. Values of vendor.ini that could not be used are added to warnings.
AppFolders PrepareAppFolders(const QString& appHome, QStringList* warnings = nullptr);
