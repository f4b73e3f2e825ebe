# make          build build/claimwright
# make run      build, then start the program with its data in ./var
# make test     build, then run every test
# make asan     build with AddressSanitizer and UndefinedBehaviorSanitizer and run the tests
# make install  install claimwright and claimwright-tool with their man pages
#               under PREFIX (default /usr/local), staged under DESTDIR if set
# make bench    build, then run the engine against its peers (docs/PERFORMANCE.md)

BUILD      ?= build
ASAN_BUILD ?= build-asan
PREFIX     ?= /usr/local
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all bootstrap configure run test asan install bench clean

all: $(BUILD)/claimwright

bootstrap:
	@scripts/bootstrap.sh

configure: bootstrap
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

$(BUILD)/claimwright: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: $(BUILD)/claimwright
	@mkdir -p var
	@cd var && ../$(BUILD)/claimwright

test: $(BUILD)/claimwright
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

asan: bootstrap
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCW_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

install: $(BUILD)/claimwright
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target peer_bench
	@$(BUILD)/bench/peer_bench $(BENCH_ARGS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
