# The two set-up commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
WARNINGS_AS_ERRORS ?= OFF

.PHONY: deps configure build run test clean

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DVARUNO_WARNINGS_AS_ERRORS=$(WARNINGS_AS_ERRORS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The window needs one program and the front end it embeds; the tests and benches wait for make test.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target varuno
	./scripts/run.sh $(BUILD)/varuno

test: build
	JOBS=$(JOBS) WARNINGS_AS_ERRORS=$(WARNINGS_AS_ERRORS) ./scripts/test.sh $(BUILD)

clean:
	rm -rf $(BUILD) frontend/dist
