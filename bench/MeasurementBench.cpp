// One measurement step of the main screen: a heading update formats the four readouts, stores
// the graph sample and the graph is redrawn into its display list.
// Goal: median at most 5 µs per step and no heap allocation per step once warm.
#include "AllocationCounter.h"

#include "app/CorvaneViewController.h"
#include "app/MainInterface.h"
#include "platform/environment/PlatformEnvironment.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/location/LocationService.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

using namespace quillet;

namespace {
struct Screen {
    Screen() {
        auto home = std::filesystem::temp_directory_path() / "quillet-bench-home";
        environment.installApp(home.string(), QUILLET_BUNDLE_DIR, "com.ostrelapps.quillet").value();
        app = loadMainInterface();
        controller = app->viewController;
        controller->view();
        // What loading changed in the defaults is saved now, not by their writer mid-run.
        UserDefaults::standardUserDefaults().synchronize();
    }
    PlatformEnvironment environment;
    std::shared_ptr<AppDelegate> app;
    std::shared_ptr<CorvaneViewController> controller;
    LocationManager manager;
};

void BM_MeasurementStep(benchmark::State& state) {
    static Screen screen;
    auto& controller = *screen.controller;
    Heading heading;
    std::size_t i = 0;
    auto step = [&] {
        double t = static_cast<double>(i++) * 0.05;
        heading.x = 17.3 + 3 * std::sin(t);
        heading.y = 1.2 + 2 * std::cos(t * 1.3);
        heading.z = -46.5 + std::sin(t * 0.7);
        controller.locationManagerDidUpdateHeading(screen.manager, heading);
        benchmark::DoNotOptimize(controller.graphView->displayList().size());
    };
    for (int warm = 0; warm < 1000; ++warm)
        step();
    std::size_t before = bench::allocationCount();
    for (auto _ : state)
        step();
    std::size_t allocations = bench::allocationCount() - before;
    state.counters["allocs_per_step"] = benchmark::Counter(static_cast<double>(allocations) /
                                                           static_cast<double>(state.iterations()));
}
BENCHMARK(BM_MeasurementStep)->Repetitions(5)->ReportAggregatesOnly(true);
} // namespace

BENCHMARK_MAIN();
