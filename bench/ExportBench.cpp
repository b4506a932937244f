#include "browse/export/SpreadsheetExport.h"
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

namespace {

constexpr int kRows = 100'000;

// The main grid's eight columns as a long history shows them.
const ExportTable& HistoryTable()
{
    static const ExportTable table = [] {
        ExportTable built;
        built.sheetName = QStringLiteral("Clipboard");
        built.captions = {QStringLiteral("Caption"),   QStringLiteral("Type"),    QStringLiteral("Last Used"),
                          QStringLiteral("Created"),   QStringLiteral("Used"),    QStringLiteral("Application"),
                          QStringLiteral("Window"),    QStringLiteral("Size")};
        built.rows.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            built.rows.append({QStringLiteral("Some copied text number %1, long enough to look real — Grüße").arg(i),
                               i % 5 == 0 ? QStringLiteral("Link") : QStringLiteral("Text"),
                               QStringLiteral("2024-05-%1 10:%2").arg(1 + i % 28).arg(i % 60, 2, 10, QLatin1Char('0')),
                               QStringLiteral("2024-04-%1 09:%2").arg(1 + i % 28).arg(i % 60, 2, 10, QLatin1Char('0')),
                               QString::number(i % 17),
                               i % 3 == 0 ? QStringLiteral("firefox") : QStringLiteral("soffice.bin"),
                               QStringLiteral("Document %1 - Writer").arg(i % 400),
                               QStringLiteral("%1 KB").arg(i % 900)});
        }
        return built;
    }();
    return table;
}

void ExportTo(benchmark::State& state, const QString& name)
{
    const ExportTable& table = HistoryTable();
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    for (auto _ : state) {
        qint64 reports = 0;
        int responsive = 0;
        // The longest the window would wait for its events: from the start to the first call,
        // between calls, and from the last call to the end.
        qint64 longestGap = 0;
        QElapsedTimer sinceLast;
        sinceLast.start();
        const ExportResult result = ExportToFile(
            path, table, [&reports](qint64, qint64) { ++reports; },
            [&responsive, &longestGap, &sinceLast] {
                ++responsive;
                longestGap = std::max(longestGap, sinceLast.restart());
            });
        longestGap = std::max(longestGap, sinceLast.elapsed());
        if (!result.Succeeded())
            state.SkipWithError(result.error.toUtf8().constData());
        state.counters["MB"] = double(QFileInfo(path).size()) / (1024 * 1024);
        state.counters["progressCalls"] = double(reports);
        state.counters["responsiveCalls"] = double(responsive);
        state.counters["longestGapMs"] = double(longestGap);
    }
    state.counters["rows"] = kRows;
}

void BM_ExportXlsx(benchmark::State& state)
{
    ExportTo(state, QStringLiteral("history.xlsx"));
}
BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ExportXls(benchmark::State& state)
{
    ExportTo(state, QStringLiteral("history.xls"));
}
BENCHMARK(BM_ExportXls)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ExportText(benchmark::State& state)
{
    ExportTo(state, QStringLiteral("history.txt"));
}
BENCHMARK(BM_ExportText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks<QCoreApplication>(argc, argv);
}
