// brask-api-reference [OUT]: writes the script API reference (to OUT, else standard output) from
// the class registry as every Lua environment of the framework sees it.
#include <fstream>
#include <iostream>

#include "brask/bindings.h"
#include "engine/script/api_reference.h"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::cerr << "usage: brask-api-reference [OUT]\n";
    return 2;
  }
  RegisterFrameworkBindings();
  const std::string text = engine::script::ApiReferenceMarkdown(engine::script::ClassRegistry::Instance());
  if (argc == 1) {
    std::cout << text;
    return 0;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "brask-api-reference: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
