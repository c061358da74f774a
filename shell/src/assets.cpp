/*
 * Looks up an embedded asset by request path, Brotli-decompresses it into a buffer of its recorded
 * size, and tags it with a MIME type taken from its extension. A missing path, a failed
 * decompression or a size mismatch all give no asset.
 */
#include "shell/assets.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <brotli/decode.h>

namespace shell {

std::string_view asset_path_of(std::string_view request_path) {
  // With no '?' or '#', find_first_of returns npos and substr keeps the whole path; "/a.js?v=2"
  // becomes "/a.js".
  return request_path.substr(0, request_path.find_first_of("?#"));
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> types{{
      {".html", "text/html"},       {".js", "text/javascript"},   {".mjs", "text/javascript"},
      {".css", "text/css"},         {".json", "application/json"}, {".map", "application/json"},
      {".png", "image/png"},        {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},        {".webp", "image/webp"},       {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},     {".woff", "font/woff"},        {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},         {".txt", "text/plain"},        {".wasm", "application/wasm"},
  }};
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  // The dot must come after the last slash, so "/v1.2/app" has no extension and falls through to
  // application/octet-stream.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    auto extension = path.substr(dot);
    for (const auto& [known, type] : types) {
      // Only the requested extension is lowercased, so ".PNG" matches ".png"; table entries must
      // themselves be lowercase.
      if (std::ranges::equal(extension, known, [](char a, char b) {
            return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
          })) {
        return type;
      }
    }
  }
  return "application/octet-stream";
}

std::optional<Asset> find_asset(AssetTable table, std::string_view request_path) {
  auto path = asset_path_of(request_path);
  auto found = std::ranges::find(table, path, &EmbeddedAsset::path);
  if (found == table.end()) return std::nullopt;
  Asset asset{std::vector<std::uint8_t>(found->size), std::string(mime_type_for(path))};
  std::size_t decoded = asset.bytes.size();
  if (BrotliDecoderDecompress(found->compressed.size(), found->compressed.data(), &decoded, asset.bytes.data()) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != found->size) {
    return std::nullopt;
  }
  return asset;
}

}  // namespace shell
