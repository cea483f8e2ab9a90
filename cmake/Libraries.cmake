# Libraries, lowest layer first. Dependencies point down only.
quillet_library(quillet_foundation platform/foundation PkgConfig::PLIST Threads::Threads)
