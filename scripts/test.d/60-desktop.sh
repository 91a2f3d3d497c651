. "$ROOT/scripts/lib/test-lib.sh"
# The desktop program embeds the web client's build output, so build that first.
(cd "$ROOT/web" && npm run build) || { record 0 1; exit 1; }
cmake -S "$ROOT/desktop" -B "$ROOT/desktop/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
  cmake --build "$ROOT/desktop/build" || { record 0 1; exit 1; }
junit="$RESULTS/$STAGE.junit.xml"
# One display and one private session bus for every test that opens a window.
xvfb-run -a dbus-run-session -- ctest --test-dir "$ROOT/desktop/build" --output-on-failure --output-junit "$junit"
rc=$?
record_junit "$junit"
exit $rc
