// Lists the pages whose conversion took the HTML5 markup repair, one file
// name per line, for bench/html_to_markdown.py.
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
    (void)vornet::convert(data, options);
    if (capture.contains("re-parsed") || capture.contains("retrying with"))
      std::printf("%s\n", std::filesystem::path(argv[i]).filename().c_str());
  }
  return 0;
}
