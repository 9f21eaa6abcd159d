// Where the MCP server finds its models.
#ifndef NUVREL_MCP_MODEL_FOLDER_H_
#define NUVREL_MCP_MODEL_FOLDER_H_

#include <filesystem>
#include <optional>

namespace nuvrel::mcp {

// The first existing folder of: $NUVREL_MODEL_DIR; the per-user model folder
// (com.marlowick.nuvrel/models/nuvrel in the local data folder); the
// development checkout's spike/models/nuvrel. Existence is all that is
// checked: which files it holds is the loaders' business.
std::optional<std::filesystem::path> resolve_model_folder();

}  // namespace nuvrel::mcp

#endif  // NUVREL_MCP_MODEL_FOLDER_H_
