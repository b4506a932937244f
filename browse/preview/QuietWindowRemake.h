#pragma once

class QWidget;

// The first texture-drawn child (a web view) makes Qt replace a shown top-level window's X window
// by a new one. A window manager focuses and raises a newly mapped window unless it says it was
// not asked for by the user (_NET_WM_USER_TIME 0), so without this the first copied page would
// pull the window in front of the application the user is copying from.
// Call before adding such a child: the next replacement of the window is shown without being
// activated; later showings (by the user) activate as usual.
void ShowNextRemakeWithoutActivating(QWidget* topLevel);
