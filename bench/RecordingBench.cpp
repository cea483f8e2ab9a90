// Recording one more reading into a long history: append the record, rewrite the history file
// atomically and rebuild the log text. Peer: writing the same bytes with write, fsync and rename.
// Goals: median at most 15 ms with 10,000 readings and 150 ms with 100,000, and at most twice
// the peer's cost.
#include "app/HistoryStore.h"
#include "app/ReadingLog.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"

#include <benchmark/benchmark.h>

#include <filesystem>

using namespace quillet;

namespace {
std::string scratchDir() {
    auto dir = std::filesystem::temp_directory_path() / "quillet-bench-history";
    std::filesystem::create_directories(dir);
    return dir.string();
}

Value reading(int i) {
    return Value(ReadingLog::makeRecord(std::to_string(40 + i % 20) + ".3", Date{1796513407.0 + i},
                                        std::pair{51.476852, -0.0005}));
}

HistoryStore& historyOf(int n) {
    static std::map<int, HistoryStore> stores;
    auto [it, fresh] = stores.try_emplace(n);
    if (fresh) {
        std::string path = scratchDir() + "/history-" + std::to_string(n) + ".plist";
        std::string templatePath = scratchDir() + "/template.plist";
        PropertyList::writeFile(templatePath, Value(Array{reading(0)})).value();
        (void)FileManager::removeItem(path); // left by an earlier run, or not there
        it->second.load(path, templatePath);
        for (int i = 1; i <= n; ++i)
            it->second.append(reading(i));
        it->second.save();
    }
    return it->second;
}

void BM_RecordOneMore(benchmark::State& state) {
    HistoryStore& history = historyOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        history.append(reading(1));
        history.save();
        std::string text = history.logText(); // the text view gets its own copy
        benchmark::DoNotOptimize(text.data());
        state.PauseTiming();
        history.removeLast();
        state.ResumeTiming();
    }
}

void BM_WriteSameBytes(benchmark::State& state) {
    HistoryStore& history = historyOf(static_cast<int>(state.range(0)));
    history.append(reading(1));
    std::string bytes = *FileManager::readFile(history.path());
    history.removeLast();
    std::string path = scratchDir() + "/peer.plist";
    for (auto _ : state)
        if (!FileManager::writeAtomically(path, bytes)) state.SkipWithError("cannot write");
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) * state.iterations());
}

BENCHMARK(BM_RecordOneMore)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_WriteSameBytes)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
} // namespace

BENCHMARK_MAIN();
