#pragma once
// A report's printer byte stream as a PDF: 80 columns of a monospaced font
// (DejaVu Sans Mono) on US Letter or A4, one PDF page per printed page
// (reports/pdf/print_stream.h), glyphs printed over each other drawn over
// each other as a printer strikes them, every code-page-437 byte as its
// glyph. A page that reaches further than 80 columns or 66 rows (a
// printer's 10 characters and 6 lines to the inch on an 11-inch sheet) is
// drawn with a narrower pitch for every page of the document, so no text is
// lost.
//
// The report is read twice, a piece at a time: once to measure its pages,
// once to draw them, each page written out as soon as it is drawn. Memory
// stays that of one page whatever the report's length. Used by the printer
// (for destinations that take PDF) and by `claimwright-tool pdf`.
#include <string>
#include <string_view>

namespace cw::reports::pdf {

enum class Paper { kLetter, kA4 };

// Where the report's bytes come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Back to the first byte. False (with *error) when that failed.
  virtual bool rewind(std::string* error) = 0;
  // The next bytes into *chunk; empty at the end. False (with *error) when
  // the read failed.
  virtual bool read(std::string* chunk, std::string* error) = 0;
};

// Where the PDF's bytes go, in order.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool write(std::string_view bytes, std::string* error) = 0;
};

struct RenderResult {
  enum class Outcome {
    kDone,
    kNoPages,  // the report holds nothing to print; nothing was written
    kFailed,   // `message` says why (the font is missing, a read or write failed, a page is too large)
  };
  Outcome outcome = Outcome::kDone;
  std::string message;
  int pages = 0;
  bool ok() const { return outcome == Outcome::kDone; }
};

RenderResult render_pdf(ByteSource& report, Paper paper, ByteSink& pdf);

// A report held in memory, and a PDF collected in memory.
class StringSource final : public ByteSource {
 public:
  explicit StringSource(std::string_view bytes) : bytes_(bytes) {}
  bool rewind(std::string*) override {
    done_ = false;
    return true;
  }
  bool read(std::string* chunk, std::string*) override {
    chunk->assign(done_ ? std::string_view() : bytes_);
    done_ = true;
    return true;
  }

 private:
  std::string_view bytes_;
  bool done_ = false;
};

class StringSink final : public ByteSink {
 public:
  bool write(std::string_view bytes, std::string*) override {
    bytes_.append(bytes);
    return true;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace cw::reports::pdf
