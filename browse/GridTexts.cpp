#include "browse/GridTexts.h"

#include "browse/CardView.h"
#include "browse/ItemBrowser.h"
#include "browse/ItemModel.h"
#include "browse/ResearchView.h"

#include <QListView>

void TranslateGridTexts(ItemBrowser& browser)
{
    // The header asks for its captions again and sizes its sections for them.
    ItemModel& model = browser.Model();
    if (const int columns = model.columnCount(); columns > 0)
        emit model.headerDataChanged(Qt::Horizontal, 0, columns - 1);
    browser.Research().RetranslateTexts();
    browser.Cards().List().viewport()->update();
}
