# Rorur: the two set-up commands are `make run` and `make test`.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
WERROR ?= OFF
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= $(HOME)/.local

.PHONY: deps build run install uninstall deb test test-sanitize fuzz fuzz-short bench gallery clean

deps:
	@bash scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DRORUR_WERROR=$(WERROR) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/src/app/rorur

# The program, its .desktop file (launcher and mailto: handler), AppStream
# metainfo and icons, under PREFIX (default ~/.local; PREFIX=/usr/local with sudo).
install: build
	cmake --install $(BUILD) --prefix "$(PREFIX)"
	@! command -v update-desktop-database >/dev/null || update-desktop-database -q "$(PREFIX)/share/applications" || true
	@! command -v gtk-update-icon-cache >/dev/null || gtk-update-icon-cache -q -t -f "$(PREFIX)/share/icons/hicolor" || true

uninstall:
	cmake -DMANIFEST=$(BUILD)/install_manifest.txt -P cmake/Uninstall.cmake
	@! command -v update-desktop-database >/dev/null || update-desktop-database -q "$(PREFIX)/share/applications" || true

# A Debian package of the same files under /usr: $(BUILD)/deb/rorur_VERSION_ARCH.deb,
# checked with lintian.
deb: build
	@rm -f $(BUILD)/deb/*.deb
	cd $(BUILD) && cpack -G DEB >/dev/null
	lintian --fail-on error $(BUILD)/deb/*.deb
	@ls $(BUILD)/deb/*.deb

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The unit tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRORUR_WERROR=$(WERROR) \
	  -DRORUR_SANITIZE=address,undefined -DRORUR_UI=OFF -DRORUR_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The libFuzzer targets (clang); run one with e.g. build-fuzz/fuzz/fuzz_base64 -max_total_time=60
fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DRORUR_FUZZ=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Every window and dialog rendered to $(BUILD)/gallery/*.png (offscreen), and
# at a 1.5 times bigger font to $(BUILD)/gallery/font-1.5/; look at them.
gallery: build
	@QT_QPA_PLATFORM=offscreen $(BUILD)/tests/ui/gallery/rorur_gallery $(BUILD)/gallery
	@QT_QPA_PLATFORM=offscreen RORUR_GALLERY_FONT_SCALE=1.5 $(BUILD)/tests/ui/gallery/rorur_gallery $(BUILD)/gallery/font-1.5

# Every fuzz target for a short while over its seed corpus in fuzz/corpus/.
fuzz-short: fuzz
	@bash fuzz/run-short

bench: build
	@for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
