#include "browse/gallery/GalleryView.h"

#include "browse/gallery/TfrmImageSlider.h"

#include "browse/ViewPage.h"

#include <QStackedWidget>

GalleryView::GalleryView(FolderSource workingFolder, QStackedWidget* area, QObject* parent)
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
    if (m_area)
        ShowInPlace(*m_area, *m_slider);
    m_slider->show();
}

void GalleryView::Free()
{
    if (m_slider && m_area)
        LeavePlace(*m_area, *m_slider);
    // Reads still running drop their results once the gallery is gone.
    delete m_slider.data();
}
