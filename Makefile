# Set-up and everyday commands. `make run` and `make test` do everything a fresh
# machine needs: they check the build tools, install what is missing (as root),
# configure and build.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARGS ?=

.PHONY: all run test bench deps clean format

all: $(BUILD)/lptgen

# Debian package for each thing the build needs, and how to tell it is there.
# sox and python3: the tests read recordings with them as the README does.
DEPS := g++:g++ cmake:cmake tmux:tmux sox:sox python3:python3 \
        /usr/include/gtest/gtest.h:libgtest-dev \
        /usr/include/ncurses.h:libncurses-dev

deps:
	@missing=""; \
	for dep in $(DEPS); do \
	    what=$${dep%%:*}; pkg=$${dep##*:}; \
	    case $$what in \
	        /*) [ -e $$what ] || missing="$$missing $$pkg" ;; \
	        *) command -v $$what >/dev/null 2>&1 || missing="$$missing $$pkg" ;; \
	    esac; \
	done; \
	if [ -n "$$missing" ]; then \
	    if [ "$$(id -u)" = 0 ]; then \
	        echo "installing:$$missing"; \
	        apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 $$missing; \
	    else \
	        echo "missing build dependencies; install them with: sudo apt-get install$$missing" >&2; \
	        exit 1; \
	    fi; \
	fi

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

$(BUILD)/lptgen: deps $(BUILD)/CMakeCache.txt FORCE
	cmake --build $(BUILD) -j $(JOBS)

FORCE:

run: $(BUILD)/lptgen
	./$(BUILD)/lptgen $(ARGS)

test: $(BUILD)/lptgen
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: $(BUILD)/lptgen
	./$(BUILD)/lptgen_bench

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
