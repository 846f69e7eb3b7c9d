#!/bin/bash
# Builds the .rpm from a configured and built tree and checks its header
# (name, version, release), its file list and its library requirements.
#
#   rpm_check.sh <cpack> <build-dir> <package> <version> <release> <app-id> <icon-size>...
#
# Exit codes: 0 pass, 1 fail, 77 rpmbuild is missing (test skipped).
set -u
fail() { echo "FAIL: $*" >&2; exit 1; }

[ $# -ge 7 ] || { echo "usage: $0 <cpack> <build-dir> <package> <version> <release> <app-id> <icon-size>..." >&2; exit 2; }
cpack=$1 build_dir=$2 package=$3 version=$4 release=$5 app_id=$6
shift 6
for tool in rpmbuild rpm; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed" >&2; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/${package}-rpm.XXXXXX") || fail "cannot make a scratch directory"
trap 'rm -rf "$work"' EXIT
# A timeout or an interrupt still removes the scratch directory.
trap 'exit 1' INT TERM HUP PIPE
if ! "$cpack" -G RPM --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack -G RPM failed"
fi
rpms=("$work"/out/*.rpm)
[ ${#rpms[@]} -eq 1 ] && [ -f "${rpms[0]}" ] || fail "expected one .rpm, found: ${rpms[*]}"
rpm_file=${rpms[0]}
echo "-- built $(basename "$rpm_file")"

header=$(rpm -qp --qf '%{NAME} %{VERSION} %{RELEASE}' "$rpm_file")
[ "$header" = "$package $version $release" ] || fail "header is '$header', expected '$package $version $release'"

files=$(rpm -qpl "$rpm_file")
expected=(/usr/bin/$package /usr/share/applications/$app_id.desktop /usr/share/metainfo/$app_id.metainfo.xml)
for size in "$@"; do expected+=(/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png); done
for path in "${expected[@]}"; do
  grep -qxF "$path" <<<"$files" || fail "$path is not in the package"
done
# Shared directories stay owned by the distribution's own packages.
for dir in /usr/share/applications /usr/share/icons/hicolor /usr/share/metainfo; do
  ! grep -qxF "$dir" <<<"$files" || fail "the package claims the shared directory $dir"
done
[ -z "$(rpm -qp --qf '%{PREFIXES}' "$rpm_file" | grep -v '(none)')" ] || fail "the package is relocatable"

requires=$(rpm -qp --requires "$rpm_file")
for lib in libgtk-3.so.0 libwebkit2gtk-4.1.so.0; do
  grep -q "^$lib()" <<<"$requires" || fail "Requires lacks $lib: $requires"
done
echo "-- header, files and requirements are as expected"
