# ONNX Runtime: the C/C++ headers from Debian trixie's libonnxruntime-dev
# (unpacked, never installed: trixie stays out of the system's apt), and the
# linux-x64 runtime library from the onnxruntime-node npm package.
ORT_DEV_VERSION=1.21.0+dfsg-1
ORT_NPM=onnxruntime-node@1.31.1

ort_headers() {
  local dest="$SPIKE/onnxruntime/include"
  [ -f "$dest/onnxruntime_cxx_api.h" ] && return 0
  local deb="$CACHE/libonnxruntime-dev_${ORT_DEV_VERSION}.deb"
  if [ ! -f "$deb" ]; then
    local apt_dir="$CACHE/trixie-apt"
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial"
    printf 'deb %s trixie main\n' "$(debian_mirror)" > "$apt_dir/sources.list"
    local opts=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o Dir::Etc::sourceparts=/nonexistent
      -o "Dir::State::Lists=$apt_dir/lists" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
      -o Acquire::IndexTargets::deb::Contents-deb::DefaultEnabled=false -o APT::Sandbox::User=root)
    say "fetching libonnxruntime-dev $ORT_DEV_VERSION headers"
    apt-get "${opts[@]}" update -qq
    (cd "$apt_dir/archives" && apt-get "${opts[@]}" download -qq "libonnxruntime-dev=$ORT_DEV_VERSION")
    mv "$apt_dir"/archives/libonnxruntime-dev_*.deb "$deb"
  fi
  local tmp
  tmp=$(mktemp -d)
  dpkg-deb -x "$deb" "$tmp"
  mkdir -p "$dest"
  cp -r "$tmp"/usr/include/onnxruntime/. "$dest/"
  rm -rf "$tmp"
}

ort_library() {
  local dest="$SPIKE/onnxruntime/libonnxruntime.so.1"
  local tgz
  tgz=$(npm_tarball "$ORT_NPM")
  local cached="$CACHE/libonnxruntime.so.1-${ORT_NPM##*@}"
  if [ ! -f "$cached" ]; then
    local tmp
    tmp=$(mktemp -d)
    tar -xzf "$tgz" -C "$tmp" package/bin/napi-v6/linux/x64/libonnxruntime.so.1
    mv "$tmp/package/bin/napi-v6/linux/x64/libonnxruntime.so.1" "$cached"
    rm -rf "$tmp"
  fi
  install_file "$cached" "$dest"
}

ort_headers
ort_library
