// The new program of the updater's loopback tests, a real one of this platform: started, it
// writes the word that follows the last "\nmarker=" in its own file to "marker" beside
// itself. The test server appends the word (and padding) to copies of this file, which is
// kept small (plain system calls, no symbols) so that the archives' sizes stay the tests'.
#include <fcntl.h>
#include <unistd.h>

#include <string>

int main() {
  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;
  const std::string path(self, static_cast<size_t>(length));
  const int in = ::open(path.c_str(), O_RDONLY);
  if (in < 0) return 1;
  std::string bytes;
  char buffer[65536];
  for (ssize_t got; (got = ::read(in, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(got));
  ::close(in);
  const size_t at = bytes.rfind("\nmarker=");
  if (at == std::string::npos) return 1;
  const size_t start = at + 8, end = bytes.find('\n', start);
  const std::string word = bytes.substr(start, end - start) + "\n";
  const std::string marker = path.substr(0, path.rfind('/') + 1) + "marker";
  const int out = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) return 1;
  const bool written = ::write(out, word.data(), word.size()) == static_cast<ssize_t>(word.size());
  return ::close(out) == 0 && written ? 0 : 1;
}
