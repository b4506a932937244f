#include "recall/QuickMenu.h"

#include "common/SettingKeys.h"
#include "common/SettingsStore.h"
#include "common/Translation.h"
#include "platform/KeyInjector.h"
#include "recall/RecallRows.h"
#include "store/ItemTable.h"
#include "store/TypeImageList.h"

#include <QAction>
#include <QCursor>
#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QPixmap>

#include <algorithm>

namespace {

// Menus take "&" for a mnemonic and a tab for the start of a shortcut text.
QString MenuText(const QString& caption)
{
    QString text = caption;
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    for (QChar& c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return text;
}

} // namespace

QuickMenu::QuickMenu(const ItemTable& table, const SettingsStore& settings, const TypeImageList* images,
                     QObject* parent)
    : QObject(parent)
    , m_table(table)
    , m_settings(settings)
    , m_images(images)
    , m_pmHK(new QMenu)
{
    m_pmHK->setObjectName(QStringLiteral("pmHK"));
    m_lastUsed1 = m_pmHK->addMenu(Translate(QStringLiteral("Last Used")));
    m_lastUsed1->setObjectName(QStringLiteral("LastUsed1"));
    m_mostUsed1 = m_pmHK->addMenu(Translate(QStringLiteral("Most Used")));
    m_mostUsed1->setObjectName(QStringLiteral("MostUsed1"));
    m_favorites1 = m_pmHK->addMenu(Translate(QStringLiteral("Favorites")));
    m_favorites1->setObjectName(QStringLiteral("Favorites1"));
    m_pmHK->addSeparator();
    // Choosing it only closes the menu.
    m_cancel1 = m_pmHK->addAction(Translate(QStringLiteral("Cancel")));
    m_cancel1->setObjectName(QStringLiteral("Cancel1"));

    for (QMenu* menu : {m_lastUsed1, m_mostUsed1, m_favorites1}) {
        menu->setToolTipsVisible(true);
        connect(menu, &QMenu::triggered, this, [this](QAction* action) {
            const QVariant id = action->data();
            if (id.isValid())
                emit entryChosen(id.toInt());
        });
    }
    connect(m_pmHK, &QMenu::aboutToShow, this, &QuickMenu::pmHKPopup);
}

QuickMenu::~QuickMenu()
{
    delete m_pmHK;
}

void QuickMenu::pmHKPopup()
{
    m_lastUsed1->menuAction()->setVisible(m_settings.Bool(SettingKeys::LastUsed));
    m_mostUsed1->menuAction()->setVisible(m_settings.Bool(SettingKeys::MostUsed));
    m_favorites1->menuAction()->setVisible(m_settings.Bool(SettingKeys::Favorites));
    if (m_updateHKMenu) {
        // The flag goes down even when building fails: the next change raises it again.
        m_updateHKMenu = false;
        const RecallRows rows = SelectRecallRows(m_table, m_settings);
        Fill(m_lastUsed1, rows.lastUsed);
        Fill(m_mostUsed1, rows.mostUsed);
        Fill(m_favorites1, rows.favorites);
    }
}

void QuickMenu::Fill(QMenu* menu, const std::vector<int>& rows)
{
    menu->clear();
    QHash<int, QIcon> icons; // one per kind: many entries share a picture
    for (const int row : rows) {
        const ClipboardItem& item = m_table.Row(row);
        QAction* action = menu->addAction(MenuText(item.Caption.left(kCaptionLength)));
        action->setToolTip(item.Caption);
        action->setData(item.ID);
        if (m_images) {
            auto icon = icons.find(item.ContentType);
            if (icon == icons.end()) {
                const QImage image = m_images->Image(item.ContentType);
                icon = icons.insert(item.ContentType, image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
            }
            action->setIcon(*icon);
        }
    }
}

void QuickMenu::Popup(const QPoint& position)
{
    m_pmHK->popup(position);
}

void QuickMenu::PopupAtPointer()
{
    Popup(QCursor::pos());
}

bool PasteQuickMenuItem(const ItemTable& table, std::int32_t id, const QuickPasteSteps& steps)
{
    if (steps.clearSearch)
        steps.clearSearch();
    const int row = table.RowOfId(id);
    if (row < 0)
        return false;
    {
        struct FlagGuard {
            bool* flag;
            explicit FlagGuard(bool* f) : flag(f) { if (flag) *flag = true; }
            ~FlagGuard() { if (flag) *flag = false; }
            FlagGuard(const FlagGuard&) = delete;
            FlagGuard& operator=(const FlagGuard&) = delete;
        } recall(steps.recallFlag);
        if (steps.copyBack)
            steps.copyBack(row);
    }
    if (steps.processEvents)
        steps.processEvents();
    if (steps.keys)
        steps.keys->SendPaste();
    if (steps.showFocusedItem)
        steps.showFocusedItem();
    return true;
}
