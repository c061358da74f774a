// A second start of a program with the given identifier: hands over and exits 0, or exits 3
// when it found no running instance.
#include <cstdio>
#include <variant>

#include "shell/single_instance.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  auto claim = shell::claim_single_instance(argv[1]);
  if (!claim) {
    std::fprintf(stderr, "%s\n", claim.error().c_str());
    return 1;
  }
  return std::holds_alternative<shell::HandedOver>(*claim) ? 0 : 3;
}
