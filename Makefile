# Set-up and everyday commands. `make run` and `make test` do everything a fresh
# machine needs: they check the build tools, install what is missing (as root),
# configure and build.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARGS ?=

.PHONY: all run test bench deps test-deps clean format

all: $(BUILD)/lptgen

# Debian package for each thing the build needs, and how to tell it is there.
DEPS := g++:g++ cmake:cmake tmux:tmux \
        /usr/include/gtest/gtest.h:libgtest-dev \
        /usr/include/ncurses.h:libncurses-dev
# Only the X terminal test needs these (an X server without a display, xterm,
# xdotool, a fixed font, ImageMagick's import); without them it is skipped.
TEST_DEPS := Xvfb:xvfb xterm:xterm xdotool:xdotool import:imagemagick \
             /usr/share/fonts/X11/misc/9x15.pcf.gz:xfonts-base

# Installs what is missing of list $(1) as root; otherwise says $(2) and does $(3).
define install_missing
missing=""; \
for dep in $(1); do \
    what=$${dep%%:*}; pkg=$${dep##*:}; \
    case $$what in \
        /*) [ -e $$what ] || missing="$$missing $$pkg" ;; \
        *) command -v $$what >/dev/null 2>&1 || missing="$$missing $$pkg" ;; \
    esac; \
done; \
if [ -n "$$missing" ]; then \
    if [ "$$(id -u)" = 0 ]; then \
        echo "installing:$$missing"; \
        apt-get -o DPkg::Lock::Timeout=600 update -qq && \
        DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq $$missing; \
    else \
        echo "$(2); install them with: sudo apt-get install$$missing" >&2; \
        $(3); \
    fi; \
fi
endef

deps:
	@$(call install_missing,$(DEPS),missing build dependencies,exit 1)

test-deps:
	@$(call install_missing,$(TEST_DEPS),the X terminal test is skipped without its tools,true)

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

$(BUILD)/lptgen: deps $(BUILD)/CMakeCache.txt FORCE
	cmake --build $(BUILD) -j $(JOBS)

FORCE:

run: $(BUILD)/lptgen
	./$(BUILD)/lptgen $(ARGS)

test: test-deps $(BUILD)/lptgen
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: $(BUILD)/lptgen
	./$(BUILD)/lptgen_bench

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
