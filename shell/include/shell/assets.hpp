#pragma once
// Web assets compiled into the binary, brotli-compressed by the build (shell_embed_assets in
// shell/cmake/EmbedAssets.cmake) and decompressed when the web view asks for one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct EmbeddedAsset {
  std::string_view path;                   // served path, e.g. "/index.html"
  std::span<const std::uint8_t> compressed;  // brotli stream
  std::size_t size;                        // decompressed bytes
};

using AssetTable = std::span<const EmbeddedAsset>;

struct Asset {
  std::vector<std::uint8_t> bytes;
  std::string mime_type;
};

// The served path of a request path: the query and fragment are dropped; nothing is decoded or
// normalised, so only a table path written exactly matches.
std::string_view asset_path_of(std::string_view request_path);

// The MIME type served for a path, by its extension; unknown ones are binary.
std::string_view mime_type_for(std::string_view path);

// The decompressed asset of a request path, or nothing when the table has no such path (or its
// stored bytes are damaged).
std::optional<Asset> find_asset(AssetTable table, std::string_view request_path);

}  // namespace shell
