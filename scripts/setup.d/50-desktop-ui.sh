# The desktop page's build tools and run-time library (esbuild and Preact), at
# the exact versions of desktop/ui/package-lock.json. npm ci runs again only
# when the lock file changed since the last install.
desktop_ui_packages() {
  local dir="$ROOT/desktop/ui"
  local stamp="$dir/node_modules/.nuvrel-lock.sha256"
  local want
  want=$(sha256sum "$dir/package-lock.json" | cut -d' ' -f1)
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && [ -d "$dir/node_modules/@esbuild/linux-x64" ]; then
    return 0
  fi
  say "installing the desktop page's packages (npm ci in desktop/ui)"
  # esbuild finds its binary in the @esbuild/linux-x64 package, so no
  # install script needs to run.
  (cd "$dir" && npm ci --ignore-scripts --no-audit --no-fund --cache "$CACHE/npm-cache" --loglevel=error >/dev/null)
  printf '%s\n' "$want" > "$stamp"
}

desktop_ui_packages
