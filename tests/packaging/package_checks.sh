#!/usr/bin/env bash
# Checks of the Debian package, one step per CTest test: "build" makes the package from the
# build folder's programs and unpacks it into a scratch root; the other steps look at that
# package and that root. Nothing is installed into the machine's own folders.
#
# Environment (set by tests/packaging/CMakeLists.txt): TC_BUILD_DIR, TC_SOURCE_DIR,
# TC_PACKAGE_WORK (scratch folder), TC_VERSION (the project version).
set -euo pipefail
step=${1:?step}
: "${TC_BUILD_DIR:?}" "${TC_SOURCE_DIR:?}" "${TC_PACKAGE_WORK:?}" "${TC_VERSION:?}"
work=$TC_PACKAGE_WORK
root=$work/root
here=$(cd "$(dirname "$0")" && pwd)
app_id=io.github.tcpanel.TcPanel

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is missing: scripts/setup.sh installs it"
  done
}
the_deb() {
  local debs=("$work"/out/*.deb)
  [ -f "${debs[0]}" ] || fail "no package in $work/out: the packaging build step did not run"
  echo "${debs[0]}"
}

case $step in
build)
  need cpack dpkg-deb dpkg-shlibdeps
  rm -rf "$work"
  mkdir -p "$work/out"
  cpack --config "$TC_BUILD_DIR/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
  shopt -s nullglob
  debs=("$work"/out/*.deb)
  expected=tcpanel_${TC_VERSION}_$(dpkg --print-architecture).deb
  [ ${#debs[@]} = 1 ] && [ "$(basename "${debs[0]}")" = "$expected" ] ||
    fail "expected exactly $expected, got: ${debs[*]##*/}"
  deb=${debs[0]}
  [ "$(dpkg-deb -f "$deb" Version)" = "$TC_VERSION" ] ||
    fail "package version $(dpkg-deb -f "$deb" Version), project version $TC_VERSION"
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  # The font by name, the libraries as computed from the binaries.
  for dep in fonts-noto-cjk libqt6widgets6 libqt6serialport6 libmosquitto1 libc6; do
    [[ ", $depends," == *", $dep"[\ ,]* ]] || fail "Depends lacks $dep"
  done
  dpkg -x "$deb" "$root"
  ;;

contents)
  # Type and mode, owner and path of every entry; sizes and times change from build to build.
  dpkg-deb --contents "$(the_deb)" | awk '{ print $1, $2, $6 }' >"$work/contents.txt"
  diff -u "$here/expected-contents.txt" "$work/contents.txt" ||
    fail "the package's contents differ from expected-contents.txt (- expected, + found)"
  ;;

lintian)
  need lintian
  # Warnings count as failures too; docs/packaging.md lists any tag kept.
  lintian --fail-on error,warning --tag-display-limit 0 --info "$(the_deb)" ||
    fail "lintian reported an error or a warning"
  ;;

metadata)
  need desktop-file-validate appstreamcli
  desktop=$root/usr/share/applications/$app_id.desktop
  metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
  # What the validators do not look at: the files must point at each other and at what the
  # package holds.
  key() { sed -n "s/^$1=//p" "$desktop"; }
  [ -x "$root/usr/bin/$(key Exec | cut -d' ' -f1)" ] || fail "Exec=$(key Exec) is not in usr/bin"
  [ -f "$root/usr/share/icons/hicolor/scalable/apps/$(key Icon).svg" ] ||
    fail "Icon=$(key Icon) has no icon in the package"
  grep -q "<id>$app_id</id>" "$metainfo" || fail "the metainfo's id is not $app_id"
  grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $app_id.desktop"
  newest=$(grep -o '<release version="[^"]*"' "$metainfo" | head -n1 | cut -d'"' -f2)
  [ "$newest" = "$TC_VERSION" ] || fail "the metainfo's newest release is $newest, not $TC_VERSION"
  changelog=$(zcat "$root/usr/share/doc/tcpanel/changelog.gz" | head -n1)
  [[ $changelog == "tcpanel ($TC_VERSION) "* ]] ||
    fail "the changelog's newest entry is '$changelog', not $TC_VERSION"
  ;;

start)
  # The unpacked panel on the offscreen platform. It takes no quit argument: it must paint
  # its whole window (Qt's painting trace names the window), still run 2 s later, and is then
  # stopped by its pid.
  home=$work/home
  rm -rf "$home"
  mkdir -p "$home"
  log=$work/start.log
  HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config \
    QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="qt.widgets.painting=true" \
    "$root/usr/bin/tcpanel" >"$log" 2>&1 &
  pid=$!
  trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT
  shown='Flushing QRegion\(0,0 [0-9]+x[0-9]+\) of TForm1'
  for _ in $(seq 150); do
    grep -Eq "$shown" "$log" && break
    kill -0 "$pid" 2>/dev/null || { tail -n 20 "$log"; fail "tcpanel exited before its window showed"; }
    sleep 0.1
  done
  grep -Eq "$shown" "$log" || { tail -n 20 "$log"; fail "tcpanel did not show its window in 15 s"; }
  sleep 2
  kill -0 "$pid" 2>/dev/null || { tail -n 20 "$log"; fail "tcpanel exited within 2 s of showing its window"; }
  grep -m1 -E "$shown" "$log"
  ;;

manpages)
  need man
  # Every program has its page, and each renders without a groff or man warning in the
  # UTF-8 locale a desktop runs (the pages quote the window's Chinese captions).
  for program in "$root"/usr/bin/*; do
    page=$root/usr/share/man/man1/$(basename "$program").1.gz
    [ -f "$page" ] || fail "no manual page for $(basename "$program")"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
    for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS"; do
      grep -qx "$section" <<<"$text" || fail "$(basename "$page") has no $section section"
    done
  done
  ;;

tcsim-options)
  # The options of tcsim's page, as "--name ARG", in order, against what the packaged tcsim
  # prints for --help: an option added, renamed or dropped in one must be in the other too.
  "$root/usr/bin/tcsim" --help | awk '/^  --/ { sub(/^ +/, ""); sub(/  .*/, ""); print }' \
    >"$work/help-options.txt"
  zcat "$root/usr/share/man/man1/tcsim.1.gz" | awk '
    /^\.SH/ { options = ($0 ~ /^\.SH OPTIONS/); next }
    options && /^\.TP/ { tag = 1; next }
    options && tag {
      tag = 0
      macro = $1
      rest = substr($0, length(macro) + 2)
      gsub(/\\-/, "-", rest)
      # .B joins its arguments with spaces, .BI and the like alternate fonts without one.
      out = ""; quoted = 0
      for (i = 1; i <= length(rest); i++) {
        c = substr(rest, i, 1)
        if (c == "\"") { quoted = !quoted; continue }
        if (c == " " && !quoted) { if (macro == ".B" || macro == ".I") out = out " "; continue }
        out = out c
      }
      print out
    }' >"$work/page-options.txt"
  [ -s "$work/help-options.txt" ] || fail "tcsim --help listed no options"
  diff -u "$work/help-options.txt" "$work/page-options.txt" ||
    fail "tcsim's manual page and --help list different options (- --help, + page)"
  ;;

verify)
  # The packaged tcpanel-verify on a chain made here by sha256sum: a start line and one event,
  # each hash over the previous hash's digits and the line's text. Sound; one byte changed is
  # named by file and line with exit status 1.
  verify=$root/usr/bin/tcpanel-verify
  "$verify" --help | grep -q '^Usage: tcpanel-verify FILE' || fail "tcpanel-verify --help"
  dir=$work/verify
  rm -rf "$dir"
  mkdir -p "$dir"
  zero=$(printf '0%.0s' $(seq 64))
  start=$(printf '2026-12-14T08:00:00.000+01:00\t链\t起点\t-\t%s' "$zero")
  h1=$(printf '%s%s' "$zero" "$start" | sha256sum | cut -c1-64)
  event=$(printf '2026-12-14T08:00:01.000+01:00\t端口\t-\t端口 /dev/ttyUSB0 已打开')
  h2=$(printf '%s%s' "$h1" "$event" | sha256sum | cut -c1-64)
  file=$dir/events-2026-12-14.log
  printf '%s\tsha256=%s\n%s\tsha256=%s\n' "$start" "$h1" "$event" "$h2" >"$file"
  LANG=C.UTF-8 LC_ALL= "$verify" "$file" || fail "tcpanel-verify found a sound chain unsound"
  sed -i 's/ttyUSB0/ttyUSB1/' "$file"
  set +e
  out=$(LANG=C.UTF-8 LC_ALL= "$verify" "$file")
  status=$?
  set -e
  echo "$out"
  [ $status = 1 ] || fail "tcpanel-verify exited $status for a changed line, not 1"
  [[ $out == "MISMATCH: events-2026-12-14.log line 2 "* ]] || fail "the changed line is not named"
  ;;

*)
  fail "unknown step $step"
  ;;
esac
echo "ok: $step"
