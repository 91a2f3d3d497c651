. "$ROOT/scripts/lib/test-lib.sh"
# The desktop program embeds the web client's build output, so build that first.
(cd "$ROOT/web" && npm run build) || { record 0 1; exit 1; }
build="$ROOT/desktop/build"
# An existing build folder keeps the generator it was made with.
generator=(-G Ninja)
[ -f "$build/CMakeCache.txt" ] && generator=()
cmake -S "$ROOT/desktop" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
  cmake --build "$build" || { record 0 1; exit 1; }
junit="$RESULTS/$STAGE.junit.xml"
# One display and one private session bus for every test that opens a window.
xvfb-run -a dbus-run-session -- ctest --test-dir "$build" --output-on-failure --output-junit "$junit"
rc=$?
record_junit "$junit"
exit $rc
