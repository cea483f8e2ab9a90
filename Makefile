# Quillet: `make run` installs what is missing, builds and starts the app;
# `make test` installs, builds and runs every test.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
ARGS ?=
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_DIR ?= build-fuzz
# Warnings are errors in CI builds (CI=true, as CI services and .ci/run set it); WERROR=ON or
# OFF chooses for any build.
WERROR ?= $(if $(filter true,$(CI)),ON,OFF)

.PHONY: all deps configure build run test bench fuzz clean

all: build

deps:
	@scripts/install-deps

configure:
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DQUILLET_WERROR=$(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: deps configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target quillet
	$(BUILD_DIR)/quillet $(ARGS)

test: deps build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

bench: deps build
	@for b in $(BUILD_DIR)/bench/*; do [ -x "$$b" ] && "$$b"; done

# Builds the fuzz targets with clang++ and sanitizers and runs each for FUZZ_SECONDS; new inputs
# go to fuzz/corpus-work/, the checked-in seeds in fuzz/corpus/ are only read.
fuzz: deps
	@cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
	  -DQUILLET_FUZZ=ON -DQUILLET_TESTS=OFF -DQUILLET_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_json
	@mkdir -p fuzz/corpus-work/json
	$(FUZZ_DIR)/fuzz/fuzz_json -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -dict=fuzz/json.dict \
	  fuzz/corpus-work/json fuzz/corpus/json

clean:
	rm -rf $(BUILD_DIR)
