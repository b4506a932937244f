#include "browse/gallery/GalleryView.h"

#include "browse/gallery/TfrmImageSlider.h"

#include <QWidget>

GalleryView::GalleryView(FolderSource workingFolder, QWidget* area, QObject* parent)
    : QObject(parent)
    , m_workingFolder(std::move(workingFolder))
    , m_area(area)
{
}

GalleryView::~GalleryView()
{
    Free();
}

void GalleryView::Show()
{
    if (m_slider)
        return;
    const QString folder = m_workingFolder ? m_workingFolder() : QString();
    m_slider = new TfrmImageSlider(folder, m_area);
    m_slider->show();
    m_slider->raise();
}

void GalleryView::Free()
{
    // Reads still running drop their results once the gallery is gone.
    delete m_slider.data();
}
