// Writing the main screen as JSON for the browser.
// Goal: a snapshot of the whole main screen (every view and the graph's display list) in at
// most 50 µs. The peer in the same run is one measurement step without any snapshot, so the
// incremental case shows what the screen adds to each sensor reading.
#include "app/AppDelegate.h"
#include "app/CorvaneViewController.h"
#include "app/MainInterface.h"
#include "platform/environment/PlatformEnvironment.h"
#include "platform/foundation/UserDefaults.h"
#include "shell/screen/SnapshotWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

using namespace quillet;

namespace {
struct MainScreen {
    MainScreen() {
        auto home = std::filesystem::temp_directory_path() / "quillet-bench-screen-home";
        environment.installApp(home.string(), QUILLET_BUNDLE_DIR, "com.ostrelapps.quillet").value();
        app = loadMainInterface();
        app->window->addSubview(app->viewController->view());
        app->window->makeKeyAndVisible();
        // What loading changed in the defaults is saved now, not by their writer mid-run.
        UserDefaults::standardUserDefaults().synchronize();
        for (int i = 0; i < 200; ++i) // a full graph
            step();
    }
    void step() {
        double t = static_cast<double>(i++) * 0.05;
        heading.x = 17.3 + 3 * std::sin(t);
        heading.y = 1.2 + 2 * std::cos(t * 1.3);
        heading.z = -46.5 + std::sin(t * 0.7);
        app->viewController->locationManagerDidUpdateHeading(manager, heading);
    }
    PlatformEnvironment environment;
    std::shared_ptr<AppDelegate> app;
    LocationManager manager;
    Heading heading;
    std::size_t i = 0;
};

MainScreen& screen() {
    static MainScreen s;
    return s;
}

SnapshotWriter writer() {
    return SnapshotWriter({nullptr, 0, nullptr, nullptr, false, 0});
}

// The first update a browser gets: everything.
void BM_FullSnapshot(benchmark::State& state) {
    auto& s = screen();
    SnapshotWriter w = writer();
    std::string out;
    out.reserve(64 * 1024);
    for (auto _ : state) {
        SnapshotWriter::Client client;
        out.clear();
        w.writeUpdate(out, client);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
    (void)s;
}
BENCHMARK(BM_FullSnapshot)->Repetitions(5)->ReportAggregatesOnly(true);

// GET /api/screen: the nested tree.
void BM_ScreenJson(benchmark::State& state) {
    screen();
    SnapshotWriter w = writer();
    std::string out;
    for (auto _ : state) {
        out.clear();
        w.writeScreen(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_ScreenJson)->Repetitions(5)->ReportAggregatesOnly(true);

// Peer: one reading reaching the screen's views, no snapshot.
void BM_ReadingOnly(benchmark::State& state) {
    auto& s = screen();
    for (auto _ : state) {
        s.step();
        benchmark::DoNotOptimize(s.app->viewController->graphView->displayList().size());
    }
}
BENCHMARK(BM_ReadingOnly)->Repetitions(5)->ReportAggregatesOnly(true);

// What a browser gets after each reading: the readouts and the graph that changed.
void BM_ReadingAndUpdate(benchmark::State& state) {
    auto& s = screen();
    SnapshotWriter w = writer();
    SnapshotWriter::Client client;
    std::string out;
    w.writeUpdate(out, client);
    for (auto _ : state) {
        s.step();
        out.clear();
        w.writeUpdate(out, client);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_ReadingAndUpdate)->Repetitions(5)->ReportAggregatesOnly(true);
} // namespace

BENCHMARK_MAIN();
