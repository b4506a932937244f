#pragma once

class QStackedWidget;
class QWidget;

// The views that stand in place of the grid (or of grid and preview) are pages of a stack whose
// first page is what they cover. Showing one hides the covered page, so nothing of it shows
// through or takes a click; leaving it brings the first page back.

// Adds the page to the host when it is not there yet and shows it alone.
void ShowInPlace(QStackedWidget& host, QWidget& page);
// When the page is the one shown, the host's first page is shown again.
void LeavePlace(QStackedWidget& host, const QWidget& page);
