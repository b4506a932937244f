#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/SettingKeys.h"
#include "common/SettingsStore.h"
#include "common/Translation.h"
#include "common/VendorConfig.h"
#include "platform/fake/FakeConnectivity.h"
#include "platform/fake/FakeDialogs.h"
#include "platform/fake/FakeSoundPlayer.h"
#include "settings/SettingsDialogContext.h"
#include "settings/TfrmSettings.h"
#include "settings/TranslationsPage.h"
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QSet>
#include <QTemporaryDir>
#include <QWindow>

#include <memory>

namespace {

// Notes the first paint of the widget it watches.
class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// The English texts the dialog shows: what a language file for it translates.
QSet<QString> ShownTexts(const QWidget& root)
{
    QSet<QString> texts{root.windowTitle()};
    for (const QLabel* label : root.findChildren<QLabel*>())
        texts.insert(label->text());
    for (const QAbstractButton* button : root.findChildren<QAbstractButton*>())
        texts.insert(button->text());
    for (const QGroupBox* group : root.findChildren<QGroupBox*>())
        texts.insert(group->title());
    for (const QComboBox* combo : root.findChildren<QComboBox*>()) {
        for (int i = 0; i < combo->count(); ++i)
            texts.insert(combo->itemText(i));
    }
    for (const QListWidget* list : root.findChildren<QListWidget*>()) {
        for (int i = 0; i < list->count(); ++i)
            texts.insert(list->item(i)->text());
    }
    return texts;
}

// A temporary home whose data folder holds a language file in use, with a translator installed.
class TranslatedHome {
public:
    TranslatedHome()
    {
        folders = AppFolders::ForHome(home.path() + u'/');
        QDir().mkpath(folders.dataFolder);
        context.settings = &settings;
        context.folders = [this] { return folders; };
        context.vendor = &vendor;
        context.dialogs = &dialogs;
        context.sound = &sound;
        context.connectivity = &connectivity;
        context.queryAutostart = [] { return false; };
        context.setAutostart = [](bool) { return true; };
        context.createDesktopShortcut = [] { return true; };

        // Every text of the dialog, then filler up to a few hundred entries as a real file has
        // (texts of the other windows).
        QSet<QString> texts;
        {
            TfrmSettings english(context);
            english.TranslationsPageHost()->layout()->addWidget(
                new TranslationsPage(context, english.TranslationsPageHost()));
            texts = ShownTexts(english);
        }
        QByteArray file = "[Strings]\r\n";
        int entries = 0;
        for (const QString& text : texts) {
            if (text.trimmed().isEmpty() || text.contains(u'=') || text.contains(u'\n'))
                continue;
            file += (text + u'=' + QStringLiteral("Übersetzt: ") + text + QStringLiteral("\r\n")).toUtf8();
            ++entries;
        }
        for (int i = entries; i < 400; ++i)
            file += QStringLiteral("Some other window's text number %1=Ein anderer Text Nummer %1\r\n").arg(i).toUtf8();
        WriteFileAtomically(folders.dataFolder + QStringLiteral("Deutsch.clf"), file);
        settings.SetString(SettingKeys::Language, QStringLiteral("Deutsch"));
        SetTranslator(&translator);
        translatedTexts = entries;
    }
    ~TranslatedHome() { SetTranslator(nullptr); }

    QTemporaryDir home;
    AppFolders folders;
    SettingsStore settings;
    const VendorConfig vendor;
    FakeDialogs dialogs;
    FakeSoundPlayer sound;
    FakeConnectivity connectivity;
    SettingsDialogContext context;
    Translator translator{settings, [this] { return folders.dataFolder; }};
    int translatedTexts = 0;
};

// From the click to the shown settings dialog, in a language other than English. Target: 150 ms.
void BM_OpenSettingsDialog(benchmark::State& state)
{
    TranslatedHome home;
    // The first opening in the process also loads fonts and styles: shown on its own.
    double firstMs = -1;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        auto dialog = std::make_unique<TfrmSettings>(home.context);
        dialog->TranslationsPageHost()->layout()->addWidget(
            new TranslationsPage(home.context, dialog->TranslationsPageHost()));
        PaintWatch watch;
        dialog->installEventFilter(&watch);
        dialog->show();
        const QDeadlineTimer deadline(10000);
        while (!(dialog->windowHandle() && dialog->windowHandle()->isExposed() && watch.painted)
               && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!watch.painted) {
            state.SkipWithError("the dialog was never painted");
            break;
        }
        if (!dialog->windowTitle().startsWith(QStringLiteral("Übersetzt"))) {
            state.SkipWithError("the language file was not in use");
            break;
        }
        if (firstMs < 0)
            firstMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        dialog->close();
        dialog.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["translated_texts"] = home.translatedTexts;
    state.counters["first_ms"] = firstMs;
}
BENCHMARK(BM_OpenSettingsDialog)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks<QApplication>(argc, argv);
}
