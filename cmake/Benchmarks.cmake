# Benchmarks: one program per file in bench/, named after the file.
