// The Markdown writer beside pandoc on one generated document: 20,000
// paragraphs of mixed runs (bold, italic, code, links, text that needs
// escaping), a 10,000-row table, 2,000 nested list items and 1,000 notes.
// Our side is render_markdown on the model in memory; pandoc's side is
// `pandoc -f json -t gfm` on the same document as pandoc JSON (its JSON
// reading included: it has no other way in). Prints both times, our
// throughput in MB/s of Markdown, and the ratio (above 1: we are faster).
//
// Run: build/bench/bench_dovrel_writer [rounds]   (pandoc: Debian package;
// BENCH_NO_PEER=1 times our side alone)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "bench_support.h"
#include "dovrel/markdown.h"

namespace {

const char* const kWords[] = {"alpha", "beta*", "x_y", "1.", "[ref]", "a|b", "<tag>", "&amp;", "C#", "50%",
                              "gamma", "delta", "snake_case", "2*3", "end.", "back\\slash", "`tick`", "~tilde~",
                              "épée", "word"};
constexpr std::size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);

std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The model and its pandoc JSON, built side by side.
struct Document {
  dovrel::DocumentModel model;
  std::string json;
};

// One paragraph of ten words in varied runs; `note` cites that note id.
void paragraph(bench::Lcg& rng, int index, const std::string* note, dovrel::Paragraph& p, std::string& j) {
  j += "{\"t\":\"Para\",\"c\":[";
  for (int w = 0; w < 10; ++w) {
    const std::string word = kWords[rng.next() % kWordCount];
    if (w > 0) {
      p.inlines.push_back(dovrel::Text{" "});
      j += ",{\"t\":\"Space\"},";
    }
    const int style = static_cast<int>(rng.next() % 8);
    dovrel::Text t{word};
    if (style == 0) {
      t.bold = true;
      j += "{\"t\":\"Strong\",\"c\":[{\"t\":\"Str\",\"c\":" + json_string(word) + "}]}";
    } else if (style == 1) {
      t.italic = true;
      j += "{\"t\":\"Emph\",\"c\":[{\"t\":\"Str\",\"c\":" + json_string(word) + "}]}";
    } else if (style == 2) {
      t.code = true;
      j += "{\"t\":\"Code\",\"c\":[[\"\",[],[]]," + json_string(word) + "]}";
    } else if (style == 3 && index % 4 == 0) {
      const std::string url = "https://example.org/" + std::to_string(index);
      p.inlines.push_back(dovrel::Link{dovrel::LinkTarget{dovrel::LinkTarget::Kind::Url, url}, {dovrel::Text{word}}});
      j += "{\"t\":\"Link\",\"c\":[[\"\",[],[]],[{\"t\":\"Str\",\"c\":" + json_string(word) + "}],[" + json_string(url) +
           ",\"\"]]}";
      continue;
    } else {
      j += "{\"t\":\"Str\",\"c\":" + json_string(word) + "}";
    }
    p.inlines.push_back(std::move(t));
  }
  if (note != nullptr) {
    p.inlines.push_back(dovrel::NoteRef{*note});
    j += ",{\"t\":\"Note\",\"c\":[{\"t\":\"Para\",\"c\":[{\"t\":\"Str\",\"c\":\"note\"},{\"t\":\"Space\"},{\"t\":\"Str\",\"c\":" +
         json_string(*note) + "}]}]}";
  }
  j += "]}";
}

std::string plain_json(std::string_view text) { return "[{\"t\":\"Plain\",\"c\":[{\"t\":\"Str\",\"c\":" + json_string(text) + "}]}]"; }

Document generate() {
  Document d;
  bench::Lcg rng;
  std::string& j = d.json;
  j = "{\"pandoc-api-version\":[1,22,2,1],\"meta\":{},\"blocks\":[";
  bool first = true;
  auto sep = [&] {
    if (!first) j += ',';
    first = false;
  };
  for (int i = 0; i < 20000; ++i) {
    sep();
    dovrel::Paragraph p;
    const std::string id = "n" + std::to_string(i / 20);
    paragraph(rng, i, i % 20 == 0 ? &id : nullptr, p, j);
    d.model.blocks.push_back(std::move(p));
    if (i % 20 == 0) d.model.notes.push_back(dovrel::Note{id, {dovrel::Paragraph{{dovrel::Text{"note " + id}}}}});
  }

  // The table: a header row and 10,000 body rows of four cells.
  dovrel::Table table;
  table.header_rows = 1;
  const std::string attr = "[\"\",[],[]]";
  auto cell_json = [&](std::string_view text) { return "[" + attr + ",{\"t\":\"AlignDefault\"},1,1," + plain_json(text) + "]"; };
  std::string head, body;
  for (int r = 0; r <= 10000; ++r) {
    std::vector<dovrel::TableSlot> row;
    std::string row_json = "[" + attr + ",[";
    for (int c = 0; c < 4; ++c) {
      const std::string text = r == 0 ? "Column " + std::to_string(c) : std::string(kWords[rng.next() % kWordCount]) + std::to_string(r);
      row.push_back(dovrel::TableSlot{dovrel::TableSlot::Cell{{dovrel::Paragraph{{dovrel::Text{text}}}}, 1, 1}});
      row_json += (c ? "," : "") + cell_json(text);
    }
    row_json += "]]";
    table.rows.push_back(std::move(row));
    if (r == 0) head = row_json;
    else body += (r > 1 ? "," : "") + row_json;
  }
  d.model.blocks.push_back(std::move(table));
  sep();
  std::string colspecs;
  for (int c = 0; c < 4; ++c) colspecs += std::string(c ? "," : "") + "[{\"t\":\"AlignDefault\"},{\"t\":\"ColWidthDefault\"}]";
  j += "{\"t\":\"Table\",\"c\":[" + attr + ",[null,[]],[" + colspecs + "],[" + attr + ",[" + head + "]],[[" + attr +
       ",0,[],[" + body + "]]],[" + attr + ",[]]]}";

  // 500 numbered items, each holding a paragraph and a lettered list of
  // three: 2,000 items.
  dovrel::List outer;
  outer.kind = dovrel::ListKind::Decimal;
  sep();
  j += "{\"t\":\"OrderedList\",\"c\":[[1,{\"t\":\"Decimal\"},{\"t\":\"Period\"}],[";
  for (int i = 0; i < 500; ++i) {
    dovrel::List inner;
    inner.kind = dovrel::ListKind::LowerLetter;
    std::string inner_json = "{\"t\":\"OrderedList\",\"c\":[[1,{\"t\":\"LowerAlpha\"},{\"t\":\"Period\"}],[";
    for (int k = 0; k < 3; ++k) {
      const std::string text = "sub item " + std::to_string(k);
      inner.items.push_back(dovrel::ListItem{{dovrel::Paragraph{{dovrel::Text{text}}}}, std::nullopt});
      inner_json += std::string(k ? "," : "") + plain_json(text);
    }
    inner_json += "]]}";
    const std::string text = "item " + std::to_string(i);
    outer.items.push_back(dovrel::ListItem{{dovrel::Paragraph{{dovrel::Text{text}}}, std::move(inner)}, std::nullopt});
    j += std::string(i ? "," : "") + "[{\"t\":\"Para\",\"c\":[{\"t\":\"Str\",\"c\":" + json_string(text) + "}]}," + inner_json + "]";
  }
  j += "]]}";
  d.model.blocks.push_back(std::move(outer));
  j += "]}";
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const Document d = generate();
  // Wall time (compared with pandoc's) and this thread's CPU time, which a
  // busy machine disturbs less.
  auto cpu_now = [] {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
  };
  double best = 1e30, best_cpu = 1e30;
  std::size_t bytes = 0;
  for (int r = 0; r < rounds; ++r) {
    const double t0 = bench::now(), c0 = cpu_now();
    const std::string md = dovrel::render_markdown(d.model);
    best = std::min(best, bench::now() - t0);
    best_cpu = std::min(best_cpu, cpu_now() - c0);
    bytes = md.size();
  }
  std::printf("render_markdown: %zu bytes of Markdown in %.1f ms (%.1f MB/s; CPU %.1f ms, %.1f MB/s; target 100 MB/s)\n",
              bytes, best * 1e3, bytes / best / 1e6, best_cpu * 1e3, bytes / best_cpu / 1e6);

  if (std::getenv("BENCH_NO_PEER") != nullptr) return 0;
  if (std::system("command -v pandoc > /dev/null 2>&1") != 0) {
    std::printf("pandoc not installed (Debian package pandoc): no peer figure\n");
    return 0;
  }
  char path[] = "/tmp/dovrel_writer_benchXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 1;
  close(fd);
  std::ofstream(path) << d.json;
  const std::string command = std::string("pandoc -f json -t gfm -o /dev/null ") + path;
  const double t0 = bench::now();
  const int rc = std::system(command.c_str());
  const double peer = bench::now() - t0;
  std::remove(path);
  if (rc != 0) {
    std::printf("pandoc failed (%d)\n", rc);
    return 1;
  }
  std::printf("pandoc -f json -t gfm: %.1f ms\nratio pandoc / ours: %.0fx (target 100x)\n", peer * 1e3, peer / best);
  return 0;
}
