#pragma once

#include <QObject>
#include <QWidget>

// Keeps a view laid over the whole of its parent (the grid area it replaces): it follows the
// parent's size, and a new parent when it is moved to one. Owned by the view.
class ParentFiller : public QObject {
public:
    explicit ParentFiller(QWidget& view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Follow();

    QWidget& m_view;
    QWidget* m_parent = nullptr; // the view goes with its parent, so this never dangles
};
