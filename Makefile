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
	bash scripts/build-webapp.sh
	bash bench/all.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR)
