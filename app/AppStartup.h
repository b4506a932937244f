#pragma once

#include "common/AppFolders.h"

// The folders of an app home with the installation's cipher key applied and the working folder
// redirected where the bootstrap settings file says (when that folder holds a data folder).
// Creates nothing.
AppFolders PrepareAppFolders(const QString& appHome);
