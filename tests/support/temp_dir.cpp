/*
 * Makes a uniquely named folder on construction and deletes its whole tree on destruction.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace quor::test {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "quor-test-XXXXXX").string();
  // mkdtemp rewrites the X's in place, so tmpl names the folder only after this.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // With ec, a failed removal doesn't throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace quor::test
