#include "system_libraries.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ombrel::testing {

namespace fs = std::filesystem;

fs::path SystemLibraryFile(MediaLibrary library) {
  // The folder the system's media libraries were installed into, from their
  // pkg-config files. Asking the loader instead would load them into the test
  // process before the test binds its own copies.
  return fs::canonical(fs::path(OMBREL_SYSTEM_LIBRARY_DIR) / LibraryFileName(library, true));
}

fs::path CopySystemLibrary(MediaLibrary library, const fs::path& folder) {
  const fs::path copy = folder / LibraryFileName(library, true);
  fs::copy_file(SystemLibraryFile(library), copy, fs::copy_options::overwrite_existing);
  return copy;
}

fs::path CopySystemLibraryWithoutFunction(MediaLibrary library, const std::string& function,
                                          const fs::path& folder) {
  std::ifstream input(SystemLibraryFile(library), std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};

  // The name as a whole entry of the string table: a NUL on either side.
  const std::string entry = std::string(1, '\0') + function + '\0';
  size_t renamed = 0;
  for (size_t at = bytes.find(entry); at != std::string::npos; at = bytes.find(entry, at + 1)) {
    bytes[at + function.size()] = 'X';  // the name's last letter; same length
    ++renamed;
  }
  if (renamed == 0) throw std::runtime_error(function + " is not named in the library");

  const fs::path copy = folder / LibraryFileName(library, true);
  std::ofstream(copy, std::ios::binary) << bytes;
  return copy;
}

}  // namespace ombrel::testing
