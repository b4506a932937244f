#include "settings/FormTranslation.h"

#include "common/SettingsStore.h"
#include "common/Translation.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>
#include <QTextEdit>
#include <QToolBox>
#include <QTreeView>
#include <QTreeWidget>
#include <QWidget>

namespace {

// Looks a text up and hands the translation over only when it differs: an unchanged label
// keeps its layout, and an empty text is never looked up.
template <typename Apply>
void TranslateText(const QString& text, Apply apply)
{
    if (text.isEmpty())
        return;
    const QString translated = Translate(text);
    if (translated != text)
        apply(translated);
}

bool IsUserText(const QObject* object)
{
    return object->property(kUserTextProperty).toBool();
}

void TranslateHints(QWidget* widget)
{
    TranslateText(widget->toolTip(), [widget](const QString& text) { widget->setToolTip(text); });
    TranslateText(widget->statusTip(), [widget](const QString& text) { widget->setStatusTip(text); });
}

void TranslateAction(QAction* action)
{
    // A menu's own action shows the menu's title, which the menu itself translates.
    if (const auto* menu = qobject_cast<QMenu*>(action->parent()); menu && menu->menuAction() == action)
        return;
    if (action->isSeparator())
        return;
    // A hint never set follows the text; setting it here would freeze it.
    QString shownText = action->text();
    shownText.remove(u'&');
    if (action->toolTip() != shownText)
        TranslateText(action->toolTip(), [action](const QString& text) { action->setToolTip(text); });
    TranslateText(action->text(), [action](const QString& text) { action->setText(text); });
    TranslateText(action->statusTip(), [action](const QString& text) { action->setStatusTip(text); });
}

void TranslateCombo(QComboBox* combo)
{
    // The entries of a combo box the user types in are the user's own.
    if (combo->isEditable())
        return;
    for (int index = 0; index < combo->count(); ++index) {
        const QString english = combo->itemText(index);
        // Code reads the chosen value from the item data, so it stays English whatever shows.
        if (!combo->itemData(index, Qt::UserRole).isValid())
            combo->setItemData(index, english, Qt::UserRole);
        TranslateText(english, [combo, index](const QString& text) { combo->setItemText(index, text); });
    }
}

void TranslateTreeItem(QTreeWidgetItem* item, int columns)
{
    for (int column = 0; column < columns; ++column)
        TranslateText(item->text(column), [item, column](const QString& text) { item->setText(column, text); });
    for (int child = 0; child < item->childCount(); ++child)
        TranslateTreeItem(item->child(child), columns);
}

void TranslateTreeWidget(QTreeWidget* tree)
{
    const int columns = tree->columnCount();
    if (QTreeWidgetItem* header = tree->headerItem())
        TranslateTreeItem(header, columns);
    for (int top = 0; top < tree->topLevelItemCount(); ++top)
        TranslateTreeItem(tree->topLevelItem(top), columns);
}

void TranslateStandardHeaders(QAbstractItemView* view)
{
    auto* model = qobject_cast<QStandardItemModel*>(view->model());
    if (!model)
        return;
    for (int column = 0; column < model->columnCount(); ++column) {
        QStandardItem* header = model->horizontalHeaderItem(column);
        if (!header)
            continue;
        TranslateText(header->text(), [header](const QString& text) { header->setText(text); });
    }
}

void TranslateWidget(QWidget* widget)
{
    TranslateHints(widget);

    // Text the user typed stays as it is; only the hints around it are the program's.
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        TranslateText(edit->placeholderText(), [edit](const QString& text) { edit->setPlaceholderText(text); });
        return;
    }
    if (auto* edit = qobject_cast<QTextEdit*>(widget)) {
        TranslateText(edit->placeholderText(), [edit](const QString& text) { edit->setPlaceholderText(text); });
        return;
    }
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
        TranslateText(edit->placeholderText(), [edit](const QString& text) { edit->setPlaceholderText(text); });
        return;
    }
    if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
        TranslateText(spin->prefix(), [spin](const QString& text) { spin->setPrefix(text); });
        TranslateText(spin->suffix(), [spin](const QString& text) { spin->setSuffix(text); });
        TranslateText(spin->specialValueText(), [spin](const QString& text) { spin->setSpecialValueText(text); });
        return;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        TranslateText(button->text(), [button](const QString& text) { button->setText(text); });
        return;
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        TranslateText(label->text(), [label](const QString& text) { label->setText(text); });
        return;
    }
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        TranslateText(group->title(), [group](const QString& text) { group->setTitle(text); });
        return;
    }
    if (auto* menu = qobject_cast<QMenu*>(widget)) {
        TranslateText(menu->title(), [menu](const QString& text) { menu->setTitle(text); });
        return;
    }
    // A tab widget's tabs are those of its tab bar, which comes along as a child of its own.
    if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
        for (int index = 0; index < tabs->count(); ++index) {
            TranslateText(tabs->tabText(index), [tabs, index](const QString& text) { tabs->setTabText(index, text); });
            TranslateText(tabs->tabToolTip(index),
                          [tabs, index](const QString& text) { tabs->setTabToolTip(index, text); });
        }
        return;
    }
    if (auto* toolBox = qobject_cast<QToolBox*>(widget)) {
        for (int index = 0; index < toolBox->count(); ++index) {
            TranslateText(toolBox->itemText(index),
                          [toolBox, index](const QString& text) { toolBox->setItemText(index, text); });
            TranslateText(toolBox->itemToolTip(index),
                          [toolBox, index](const QString& text) { toolBox->setItemToolTip(index, text); });
        }
        return;
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        TranslateCombo(combo);
        return;
    }
    if (auto* list = qobject_cast<QListWidget*>(widget)) {
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem* item = list->item(row);
            TranslateText(item->text(), [item](const QString& text) { item->setText(text); });
            TranslateText(item->toolTip(), [item](const QString& text) { item->setToolTip(text); });
        }
        return;
    }
    if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
        TranslateTreeWidget(tree);
        return;
    }
    if (auto* view = qobject_cast<QTreeView*>(widget)) {
        TranslateStandardHeaders(view);
        return;
    }
    if (auto* view = qobject_cast<QTableView*>(widget))
        TranslateStandardHeaders(view);
}

} // namespace

void TranslateForm(QWidget* window, const SettingsStore* settings)
{
    if (!window)
        return;
    if (settings && settings->String(SettingKeys::Language) == QLatin1String("English"))
        return;
    if (!IsUserText(window)) {
        TranslateText(window->windowTitle(), [window](const QString& text) { window->setWindowTitle(text); });
        TranslateHints(window);
    }
    // Every descendant once, parents before their children, siblings in creation order.
    const QList<QObject*> objects = window->findChildren<QObject*>();
    for (QObject* object : objects) {
        if (IsUserText(object))
            continue;
        if (auto* action = qobject_cast<QAction*>(object))
            TranslateAction(action);
        else if (auto* widget = qobject_cast<QWidget*>(object))
            TranslateWidget(widget);
    }
}
