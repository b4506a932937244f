#pragma once

#include <QIcon>

// The program's icon, drawn at the usual sizes.
QIcon AppIcon();
