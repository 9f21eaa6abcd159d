# npm packages of the MCP server's integration tests (the official MCP client
# library and the Inspector's command line), at the exact versions of
# mcp/tests/package-lock.json. npm ci runs again only when the lock file
# changed since the last install; npm's download cache lives in $CACHE.
mcp_test_packages() {
  local dir="$ROOT/mcp/tests"
  local stamp="$dir/node_modules/.nuvrel-lock.sha256"
  local want
  want=$(sha256sum "$dir/package-lock.json" | cut -d' ' -f1)
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
    return 0
  fi
  say "installing the MCP test packages (npm ci)"
  (cd "$dir" && npm ci --ignore-scripts --no-audit --no-fund --cache "$CACHE/npm-cache" --loglevel=error >/dev/null)
  printf '%s\n' "$want" > "$stamp"
}

mcp_test_packages
