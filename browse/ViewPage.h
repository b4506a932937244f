#pragma once

class QStackedWidget;
class QWidget;

// The views that stand in place of the grid (or of grid and preview) are pages of a stack whose
// first page is what they cover. Showing one hides the covered page, so nothing of it shows
// through or takes a click; leaving it brings the first page back.

// Adds the page to the host when it is not there yet and shows it alone.
void ShowInPlace(QStackedWidget& host, QWidget& page);
// The page is about to go: it leaves the host, and when it was the one shown, the host's first
// page is shown again and a splitter around the host gets back the sizes it had before.
void LeavePlace(QStackedWidget& host, QWidget& page);
