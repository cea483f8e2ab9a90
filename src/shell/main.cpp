/*
 * Runs the program: it parses the arguments, answers --help or --version, and otherwise builds the
 * device. It starts the browser screen unless the run is headless or only prints identifiers, then
 * runs the device. The exit status is 2 for a bad command line and 1 for other failures.
 */
#include "platform/foundation/Log.h"
#include "shell/Device.h"
#include "shell/Options.h"
#include "shell/screen/ScreenServer.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    quillet::Options options;
    try {
        options = quillet::Options::parse(arguments);
        if (options.help) {
            std::fputs(quillet::Options::usage().c_str(), stdout);
            return 0;
        }
        if (options.version) {
            std::printf("quillet %s\n", QUILLET_VERSION);
            return 0;
        }
        quillet::Device device(options);
        // screen is declared after device, so it is destroyed before the device when main returns.
        std::unique_ptr<quillet::ScreenServer> screen;
        // Printing the identifiers runs no app, so it needs no screen.
        if (!options.headless && !options.printIdentifiers) {
            screen = std::make_unique<quillet::ScreenServer>(quillet::ScreenServer::Options{
                options.port, options.openBrowser, "", options.mapTiles});
            if (auto started = screen->start(); !started) {
                std::fprintf(stderr, "quillet: %s\n",
                             started.error().localizedDescription().c_str());
                return 1;
            }
        }
        return device.run();
    } catch (const quillet::OptionError& e) {
        std::fprintf(stderr, "quillet: %s\n", e.what());
        return 2;
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "quillet: %s\n", e.what());
        return 1;
    }
}
