#include "browse/preview/QuietWindowRemake.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// The property Qt's platform windows read when they are shown.
constexpr char kShowWithoutActivating[] = "_q_showWithoutActivating";

class RemakeWatcher : public QObject {
public:
    explicit RemakeWatcher(QWidget* topLevel)
        : QObject(topLevel)
        , m_topLevel(topLevel)
        , m_hadAttribute(topLevel->testAttribute(Qt::WA_ShowWithoutActivating))
    {
        // Qt copies the attribute to the new window when it makes one.
        topLevel->setAttribute(Qt::WA_ShowWithoutActivating, true);
        topLevel->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_topLevel && event->type() == QEvent::WinIdChange && !m_done) {
            m_done = true;
            if (QWindow* window = m_topLevel->windowHandle())
                window->setProperty(kShowWithoutActivating, true);
            // The new window is shown within the same call that made it; afterwards the window
            // is as it was.
            QTimer::singleShot(0, this, [this] { Finish(); });
        }
        return false;
    }

private:
    void Finish()
    {
        if (m_topLevel) {
            m_topLevel->removeEventFilter(this);
            m_topLevel->setAttribute(Qt::WA_ShowWithoutActivating, m_hadAttribute);
            if (QWindow* window = m_topLevel->windowHandle())
                window->setProperty(kShowWithoutActivating, m_hadAttribute ? QVariant(true) : QVariant());
        }
        deleteLater();
    }

    QPointer<QWidget> m_topLevel;
    bool m_hadAttribute;
    bool m_done = false;
};

} // namespace

void ShowNextRemakeWithoutActivating(QWidget* topLevel)
{
    if (!topLevel || !topLevel->isWindow())
        return;
    new RemakeWatcher(topLevel);
}
