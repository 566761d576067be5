#!/usr/bin/env bash
# The packages as a host's builder gets them: scripts/package writes the three Debian packages of
# BUILD (lintian must find no error), they are unpacked into an empty folder, and two hosts are
# built against that folder only, a C program with pkg-config and a CMake project with
# find_package(R213). Each connects to a sample plant made by the packaged r213-hostdb and writes
# the sample shipment's report to a PDF. Usage: consumidores.sh SOURCE BUILD
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$source_dir/scripts/package" --build "$build_dir" --pasta "$work/pacotes"
for name in libr213-0 libr213-dev r213-ferramentas; do
  ls "$work"/pacotes/${name}_*.deb >/dev/null
done

root="$work/raiz"
mkdir -p "$root"
for deb in "$work"/pacotes/*.deb; do
  dpkg-deb -x "$deb" "$root"
done
arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir="$root/usr/lib/$arch"
for file in "$libdir/libr213.so.0" "$libdir/libr213.so" "$root/usr/include/r213.h" "$libdir/pkgconfig/r213.pc" \
            "$libdir/cmake/R213/R213Config.cmake" "$root/usr/bin/r213-host" "$root/usr/bin/r213-hostdb" \
            "$root/usr/share/doc/libr213-dev/README.md"; do
  [[ -e "$file" ]] || { echo "falta nos pacotes: ${file#$root}"; exit 1; }
done
soname=$(objdump -p "$libdir/libr213.so.0" | awk '$1 == "SONAME" { print $2 }')
[[ "$soname" == libr213.so.0 ]] || { echo "SONAME inesperado: $soname"; exit 1; }

# The sample plant, made by the packaged tool, with passwords made up for this run.
secret() { head -c 18 /dev/urandom | base64 | tr -d '/+='; }
password=$(secret)
role_password=$(secret)
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
export XDG_RUNTIME_DIR="$work/xdg"
mkdir -m 700 "$XDG_RUNTIME_DIR"
R213_HOSTDB_PASSWORD="$password" R213_HOSTDB_ROLE_PASSWORD="$role_password" \
  "$root/usr/bin/r213-hostdb" init --engine sqlite --database "$work/host.db" --user qualidade --sample >/dev/null
(umask 077
 printf '[banco]\nmotor=sqlite\n[papel]\nnome=VELKA_USER\nsenha=%s\n' "$role_password" >"$work/r213.ini"
 printf 'SERVER NAME=%s\r\nUSER NAME=qualidade\r\nPASSWORD=%s\r\nDEFAULT COMPANY=1\r\n' "$work/host.db" "$password" >"$work/conexao.txt")
export R213_CONFIG="$work/r213.ini"

check_pdf() {
  [[ "$(head -c 5 "$1")" == "%PDF-" ]] || { echo "$1 não é um PDF"; exit 1; }
  # Read whole before grep: grep -q would stop the writer early and pipefail would count that.
  local info text
  info=$(pdfinfo "$1")
  text=$(pdftotext -layout "$1" -)
  grep -q "^Title: *R213 - Relatório Controle Pré Embarque - FRIGORIFICO BOI DOURADO LTDA" <<<"$info" \
    || { echo "$1 não tem o título do relatório R213"; exit 1; }
  grep -q "RELATÓRIO DE PRÉ-EMBARQUE DE CARNE FRESCA EXPORTADAS PARA UNIAO EUROPEIA" <<<"$text" \
    || { echo "$1 não traz o relatório R213"; exit 1; }
  echo "ok: $(basename "$1") ($(awk '/^Pages:/ { print $2 }' <<<"$info") páginas)"
}

# Only the unpacked folder: no other pkg-config files, no other CMake packages.
echo "== consumidor C (pkg-config)"
pc() { PKG_CONFIG_LIBDIR="$libdir/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$root" \
       PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 PKG_CONFIG_ALLOW_SYSTEM_LIBS=1 pkg-config "$@"; }
flags=$(pc --cflags --libs r213)
echo "pkg-config --cflags --libs r213: $flags"
cc -std=c11 -Wall -Wextra -Werror -o "$work/consumidor-c" "$source_dir/tests/package/consumidor-c/consumidor.c" $flags
LD_LIBRARY_PATH="$libdir" "$work/consumidor-c" "$work/conexao.txt" "$work/consumidor-c.pdf"
check_pdf "$work/consumidor-c.pdf"

echo "== consumidor CMake (find_package(R213))"
cmake -S "$source_dir/tests/package/consumidor-cmake" -B "$work/consumidor-cmake" -G Ninja \
  -DCMAKE_PREFIX_PATH="$root/usr" -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
  -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF >/dev/null
found=$(grep '^R213_DIR:' "$work/consumidor-cmake/CMakeCache.txt" | cut -d= -f2)
[[ "$found" == "$libdir/cmake/R213" ]] || { echo "find_package achou R213 em $found"; exit 1; }
cmake --build "$work/consumidor-cmake" >/dev/null
LD_LIBRARY_PATH="$libdir" "$work/consumidor-cmake/consumidor" "$work/conexao.txt" "$work/consumidor-cmake.pdf"
check_pdf "$work/consumidor-cmake.pdf"

echo "== r213-host dos pacotes"
# Installed, r213-host finds the library of its own prefix, not one beside it.
(cd "$work" && "$root/usr/bin/r213-host" pdf --handoff conexao.txt --empresa 1 --data 14/03/2025 --destino 1 \
   --arquivo "$work/r213-host.pdf" >/dev/null)
check_pdf "$work/r213-host.pdf"
