// One input line of the MCP server, through the whole request handling: JSON
// parsing, method dispatch and the tool handler's argument checks.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "mcp/json_rpc.h"
#include "mcp/mcp_server.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using nuvrel::fuzz::scratch;
  // An empty model folder: a tool call that names an existing file gets as
  // far as the model loading, which fails at once instead of loading models
  // for every input.
  std::filesystem::create_directories(scratch() / "no-models");
  ::setenv("NUVREL_MODEL_DIR", (scratch() / "no-models").c_str(), 1);
  // The answers are not looked at; only the handling must survive.
  const int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) ::dup2(null, STDOUT_FILENO);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const nuvrel::mcp::McpServer server = nuvrel::mcp::build_server();
  nuvrel::mcp::handle_line(server, nuvrel::fuzz::as_text(data, size));
  return 0;
}
