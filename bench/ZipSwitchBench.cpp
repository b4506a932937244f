#include "common/FileUtils.h"
#include "settings/ZipSwitch.h"
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

constexpr int kFiles = 1000;
constexpr int kFileSize = 100 * 1024;
const QString kDataFolder = QStringLiteral("VellumkeepSettings/");

// Roughly what a working folder holds: text that compresses well, broken by runs of bytes that
// do not (as in pictures and office files), about half and half.
QByteArray MixedContent(QRandomGenerator& random, int index)
{
    static const QByteArray text = "Quarterly figures, meeting notes and the usual attachments of a working day. ";
    QByteArray bytes;
    bytes.reserve(kFileSize);
    bytes += "file " + QByteArray::number(index) + '\n';
    while (bytes.size() < kFileSize) {
        bytes += text;
        for (int i = 0; i < 80; i += 4) {
            const quint32 value = random.generate();
            bytes.append(reinterpret_cast<const char*>(&value), 4);
        }
    }
    bytes.truncate(kFileSize);
    return bytes;
}

bool FillWorkingFolder(const QString& folder)
{
    QRandomGenerator random(7);
    if (!QDir().mkpath(folder + kDataFolder))
        return false;
    for (int i = 0; i < kFiles; ++i) {
        if (!WriteFileAtomically(folder + QStringLiteral("attachment-%1.dat").arg(i), MixedContent(random, i)))
            return false;
    }
    return true;
}

// One zip switch, then the way back, of 1,000 files of 100 KB each; each direction is its own
// figure, so every iteration times one of them on a folder that the other put back.
void SwitchBench(benchmark::State& state, bool zip)
{
    QTemporaryDir home;
    const QString folder = home.path() + QStringLiteral("/work/");
    if (!home.isValid() || !FillWorkingFolder(folder)) {
        state.SkipWithError("the working folder could not be filled");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (!zip && !SwitchZippedStorage(folder, kDataFolder, true).Completed()) {
            state.SkipWithError("zipping failed");
            break;
        }
        state.ResumeTiming();
        const ZipSwitchResult result = SwitchZippedStorage(folder, kDataFolder, zip);
        state.PauseTiming();
        if (!result.Completed() || result.done != kFiles) {
            state.SkipWithError("the switch did not convert every file");
            break;
        }
        if (zip && !SwitchZippedStorage(folder, kDataFolder, false).Completed()) {
            state.SkipWithError("unzipping failed");
            break;
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * qint64(kFiles) * kFileSize);
}

void BM_ZipSwitch1000Files(benchmark::State& state)
{
    SwitchBench(state, true);
}
BENCHMARK(BM_ZipSwitch1000Files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_UnzipSwitch1000Files(benchmark::State& state)
{
    SwitchBench(state, false);
}
BENCHMARK(BM_UnzipSwitch1000Files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks<QCoreApplication>(argc, argv);
}
