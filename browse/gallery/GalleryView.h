#pragma once

#include "browse/gallery/TfrmImageSlider.h"
#include "common/SettingsStore.h"

#include <QObject>
#include <QPointer>

class QStackedWidget;

// The main window's "Images" view: the picture gallery shown in place of the grid and the preview
// (a page of the work area, whose first page holds them). At most one gallery exists; it goes
// when another view is chosen or the preview is cleared, and what it covered comes back.
class GalleryView : public QObject {
    Q_OBJECT

public:
    // workingFolder names the folder whose pictures a new gallery shows.
    GalleryView(FolderSource workingFolder, QStackedWidget* area, QObject* parent = nullptr);
    ~GalleryView() override;

    // Opens the gallery; does nothing while one is shown.
    void Show();
    // Releases the gallery when there is one.
    void Free();
    bool IsShown() const { return !m_slider.isNull(); }
    TfrmImageSlider* Slider() const { return m_slider; }

private:
    FolderSource m_workingFolder;
    QPointer<QStackedWidget> m_area;
    QPointer<TfrmImageSlider> m_slider;
};
