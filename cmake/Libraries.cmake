# Libraries, lowest layer first. Dependencies point down only.
quillet_library(quillet_foundation platform/foundation PkgConfig::PLIST Threads::Threads)
quillet_library(quillet_gfx platform/gfx quillet_foundation)
quillet_library(quillet_ui platform/ui quillet_foundation quillet_gfx)
quillet_library(quillet_location platform/location quillet_foundation)
