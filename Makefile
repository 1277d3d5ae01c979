# The two commands of the README: `make run` and `make test`.
BUILD_DIR      := build
TEST_BUILD_DIR := build-asan
FUZZ_BUILD_DIR := build-fuzz
WINDOWS_BUILD_DIR := build-win
# Seconds per fuzz target: short in `make test`, longer in `make fuzz`.
FUZZ_TEST_SECONDS := 20
FUZZ_SECONDS      := 300
CMAKE_FLAGS    := -G Ninja

.PHONY: deps build run test fuzz-build fuzz windows package-windows test-windows bench clean

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release -DQUELLMAR_TESTS=OFF
	cmake --build $(BUILD_DIR)
	bash scripts/build-webapp.sh

run: build
	bash scripts/run.sh

test: deps
	bash scripts/install-deps.sh --test
	cmake -S . -B $(TEST_BUILD_DIR) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DQUELLMAR_SANITIZE=ON
	cmake --build $(TEST_BUILD_DIR)
	bash scripts/build-webapp.sh
	bash scripts/with-test-keyring.sh bash scripts/run-tests.sh $(TEST_BUILD_DIR)
	$(MAKE) fuzz-build
	bash scripts/run-fuzz.sh $(FUZZ_BUILD_DIR) $(FUZZ_TEST_SECONDS)

# libFuzzer targets: clang with AddressSanitizer and UBSan, in a build folder of their own.
fuzz-build:
	bash scripts/install-deps.sh --fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD_DIR) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELLMAR_FUZZ=ON -DQUELLMAR_TESTS=OFF
	cmake --build $(FUZZ_BUILD_DIR) --target quellmar_fuzz_targets

fuzz: deps fuzz-build
	bash scripts/run-fuzz.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

# The Windows programs, cross-compiled with MinGW-w64; the unit tests run under Wine.
windows:
	bash scripts/install-windows-deps.sh
	cmake -S . -B $(WINDOWS_BUILD_DIR) $(CMAKE_FLAGS) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
	cmake --build $(WINDOWS_BUILD_DIR) --target quellmar quellmar-explorer quellmar_unit_tests

# The portable zip: both programs, the front end and LIESMICH.txt.
package-windows: windows deps
	bash scripts/build-webapp.sh
	bash scripts/package-windows.sh $(WINDOWS_BUILD_DIR)

# The operator simulator stays a Linux program; the Windows API tests talk to
# it. GATEWAY_SIM=path takes one already built (CI: the test build's).
GATEWAY_SIM :=
test-windows: package-windows
	@if [ -z "$(GATEWAY_SIM)" ]; then \
	  cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release -DQUELLMAR_TESTS=OFF && \
	  cmake --build $(BUILD_DIR) --target quellmar-gateway-sim; fi
	bash scripts/run-windows-tests.sh $(WINDOWS_BUILD_DIR)
	bash scripts/run-windows-api-smoke.sh $(WINDOWS_BUILD_DIR) $(or $(GATEWAY_SIM),$(BUILD_DIR)/quellmar-gateway-sim)

bench: deps
	bash scripts/install-deps.sh --bench
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release -DQUELLMAR_TESTS=OFF -DQUELLMAR_BENCH=ON
	cmake --build $(BUILD_DIR)
	bash scripts/build-webapp.sh
	bash bench/all.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR) $(FUZZ_BUILD_DIR) $(WINDOWS_BUILD_DIR)
