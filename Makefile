# The two commands a developer needs first: `make demo` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
DEMO_BOARD ?= $(CURDIR)/demo-board

.PHONY: all build test test-plain test-asan demo bench fuzz deps clean

all: build

deps:
	@tools/check-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

test: test-plain test-asan

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTALVORN_SANITIZE=ON -DTALVORN_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j$(JOBS)

# Makes a fresh sample board and starts Talvorn on it in this terminal. The program is
# linked into the board's tool directory, where its TALVORN.CFG lives.
demo: build
	rm -rf $(DEMO_BOARD)
	$(BUILD)/make_sample_board $(DEMO_BOARD)
	ln -sf $(CURDIR)/$(BUILD)/talvorn $(DEMO_BOARD)/TALVORN/talvorn
	cd $(DEMO_BOARD) && ./TALVORN/talvorn

bench: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS) --target talvorn_bench
	$(BUILD)/bench/talvorn_bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(DEMO_BOARD)
