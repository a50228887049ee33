// Lists the pages whose conversion took the HTML5 markup repair, one line
// per page: the file name, the seconds the conversion took, and the repair
// messages; for bench/html_to_markdown.py.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/log.h"
#include "vornet/convert.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    platform::log::CaptureSink capture(platform::log::Level::Warn);
    vornet::HtmlOptions options;
    options.extract_metadata = false;
    const auto start = std::chrono::steady_clock::now();
    (void)vornet::convert(data, options);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::string repairs;
    for (const auto& r : capture.records())
      if (r.message.find("re-parsed") != std::string::npos || r.message.find("retrying with") != std::string::npos)
        repairs += " | " + r.message;
    if (!repairs.empty())
      std::printf("%s\t%.3f%s\n", std::filesystem::path(argv[i]).filename().c_str(), took.count(), repairs.c_str());
  }
  return 0;
}
