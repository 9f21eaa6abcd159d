# PDFium: the build inside Debian's LibreOffice core package, unpacked (not
# installed) and placed under the name the renderer binding looks for. Its
# runtime packages are installed by 10-packages.sh.
PDFIUM_UPSTREAM=7.4.7

pdfium_library() {
  local dest="$SPIKE/pdfium/bin/libpdfium.so"
  local cached="$CACHE/libpdfiumlo.so-$PDFIUM_UPSTREAM"
  if [ ! -f "$cached" ]; then
    local tmp
    tmp=$(mktemp -d)
    local version
    version=$(apt-cache madison libreoffice-core-nogui | awk -F'|' '{gsub(/ /,"",$2); print $2}' \
      | grep -F ":$PDFIUM_UPSTREAM-" | head -n 1)
    if [ -z "$version" ]; then
      apt-get update -qq
      version=$(apt-cache madison libreoffice-core-nogui | awk -F'|' '{gsub(/ /,"",$2); print $2}' \
        | grep -F ":$PDFIUM_UPSTREAM-" | head -n 1)
    fi
    [ -n "$version" ] || { say "libreoffice-core-nogui $PDFIUM_UPSTREAM is not in the archive"; return 1; }
    say "fetching libreoffice-core-nogui $version for PDFium"
    (cd "$tmp" && apt-get -o APT::Sandbox::User=root download -qq "libreoffice-core-nogui=$version")
    dpkg-deb --fsys-tarfile "$tmp"/libreoffice-core-nogui_*.deb \
      | tar -x -C "$tmp" ./usr/lib/libreoffice/program/libpdfiumlo.so
    mv "$tmp/usr/lib/libreoffice/program/libpdfiumlo.so" "$cached"
    rm -rf "$tmp"
  fi
  install_file "$cached" "$dest"
  if ldd "$dest" | grep -q 'not found'; then
    say "libpdfium.so misses libraries:"; ldd "$dest" | grep 'not found' >&2
    return 1
  fi
}

pdfium_library
