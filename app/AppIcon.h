#pragma once

#include <QIcon>

// The program's icon, drawn at the usual sizes.
QIcon AppIcon();

struct MainWindowUi;

// Gives the tray menu's commands their pictures (the ones with a check mark stay plain).
void SetTrayMenuPictures(const MainWindowUi& ui);
