# Helpers shared by the set-up steps; sourced by setup.sh.

say() { printf '[setup] %s\n' "$*" >&2; }

# Debian's own Python: the python3 first on PATH may lack Debian's modules.
export SYS_PYTHON=/usr/bin/python3

# Installs the named Debian packages that are not installed yet. apt-get update
# runs only when something is missing, so a second run asks no mirror.
apt_install() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  say "installing ${missing[*]}"
  if [ -z "${APT_UPDATED:-}" ]; then
    apt-get -o DPkg::Lock::Timeout=600 update -qq
    APT_UPDATED=1
  fi
  # Another installer may hold the package lock (a parallel set-up, or the
  # machine's own updates): wait for it instead of failing.
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}

# The machine's own Debian mirror, so that no host is written into any file.
debian_mirror() {
  local uri
  uri=$(apt-get indextargets --format '$(REPO_URI)' "Release: $(. /etc/os-release; echo "$VERSION_CODENAME")" 2>/dev/null | head -n 1)
  if [ -z "$uri" ]; then
    uri=$(grep -rhoE '(URIs:|deb) +[a-z]+://[^ ]+/debian/?' /etc/apt/sources.list /etc/apt/sources.list.d 2>/dev/null \
      | grep -v security | head -n 1 | awk '{print $2}')
  fi
  printf '%s\n' "${uri%/}"
}

# Fetches an npm package tarball at an exact version into the cache; prints its path.
npm_tarball() {
  local spec=$1
  local dir="$CACHE/npm"
  mkdir -p "$dir"
  local stamp="$dir/$(printf '%s' "$spec" | tr '/@' '__').path"
  if [ -f "$stamp" ] && [ -f "$(cat "$stamp")" ]; then
    cat "$stamp"
    return 0
  fi
  say "fetching npm package $spec"
  local name
  name=$(cd "$dir" && npm pack --silent "$spec" 2>/dev/null | tail -n 1)
  printf '%s\n' "$dir/$name" > "$stamp"
  printf '%s\n' "$dir/$name"
}

# Copies SRC to DST only when the bytes differ, so reruns leave files untouched.
install_file() {
  local src=$1 dst=$2
  mkdir -p "$(dirname "$dst")"
  if [ -f "$dst" ] && cmp -s "$src" "$dst"; then
    return 0
  fi
  cp "$src" "$dst.tmp.$$"
  mv "$dst.tmp.$$" "$dst"
}
