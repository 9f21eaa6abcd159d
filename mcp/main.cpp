/*
 * Serves requests until input ends, then returns status 0.
 */
#include "mcp/mcp_server.h"

int main() {
  nuvrel::mcp::mcp_main();
  return 0;
}
