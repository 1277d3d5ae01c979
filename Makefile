# The two commands of the README: `make run` and `make test`.
BUILD_DIR      := build
TEST_BUILD_DIR := build-asan
CMAKE_FLAGS    := -G Ninja

.PHONY: deps build run test bench clean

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

bench: deps
	bash scripts/install-deps.sh --bench
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release -DQUELLMAR_TESTS=OFF -DQUELLMAR_BENCH=ON
	cmake --build $(BUILD_DIR)
	bash bench/run.sh $(BUILD_DIR)
	$(BUILD_DIR)/bench/quellmar_database_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
	$(BUILD_DIR)/bench/quellmar_timetable_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
	$(BUILD_DIR)/bench/quellmar_explorer_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
	bash scripts/with-test-keyring.sh python3 bench/state_route_bench.py $(BUILD_DIR)/quellmar --strace
	bash scripts/build-webapp.sh
	node bench/webapp_bench.mjs

clean:
	rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR)
