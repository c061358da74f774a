#include "internal.hpp"

namespace shell {

// The script itself is shell/page/bridge.js, embedded by the build: one function of the window's
// facts, called here with them.
std::string bridge_script(std::string_view label, std::string_view origin, bool composited, bool call_timing) {
  auto script = find_asset(bridge_assets(), "/bridge.js");
  if (!script) throw std::logic_error("the bridge script is not embedded");
  const Json facts = {{"label", label}, {"origin", origin}, {"composited", composited}, {"timing", call_timing}};
  return "(" + std::string(script->bytes.begin(), script->bytes.end()) + ")(" + facts.dump() + ");";
}

}  // namespace shell
